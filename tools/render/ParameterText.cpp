/*
 * Translates between command-line text and a parameter's plain value, the one in its own units and
 * not the 0 to 1 scale. Both public functions test for a choice first, then for a switch, and
 * treat whatever remains as a number with a range. plainValueFromText sets plainValue only on
 * success and error only on failure.
 */
#include "ParameterText.h"
#include "RenderOptions.h"

namespace handpan::render
{
namespace
{
// The fixed three decimals guarantee a point, so trimming zeros cannot eat into a whole number:
// 100 becomes "100.000", then "100.", then "100". A value such as 0.25 keeps its decimals.
juce::String numberText (double value)
{
    return juce::String (value, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

float defaultPlainValue (const juce::RangedAudioParameter& parameter)
{
    // getDefaultValue is on the 0 to 1 scale, so it is converted before it is shown beside the
    // range.
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}
} // namespace

bool plainValueFromText (const juce::RangedAudioParameter& parameter, const juce::String& id,
                         const juce::String& text, float& plainValue, juce::String& error)
{
    const auto& range = parameter.getNormalisableRange();

    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        // Names are tried before indexes, so a choice whose name is itself a number is found by
        // that name.
        for (int index = 0; index < choice->choices.size(); ++index)
            if (choice->choices[index].equalsIgnoreCase (text.trim()))
            {
                plainValue = (float) index;
                return true;
            }

        int index = -1;
        // With three choices, 0 to 2 are accepted.
        if (parseWholeNumber (text, index) && index >= 0 && index < choice->choices.size())
        {
            plainValue = (float) index;
            return true;
        }

        error = "\"" + text + "\" is not a choice of \"" + id + "\" (" +
                choice->choices.joinIntoString (", ") + ", or their index from 0).";
        return false;
    }

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        const auto word = text.trim().toLowerCase();
        if (word == "on" || word == "true" || word == "yes" || word == "1")
            plainValue = 1.0f;
        else if (word == "off" || word == "false" || word == "no" || word == "0")
            plainValue = 0.0f;
        else
        {
            error = "\"" + id + "\" is a switch: give on or off, not \"" + text + "\".";
            return false;
        }
        return true;
    }

    double number = 0.0;
    if (!parseNumber (text, number))
    {
        error = "\"" + text + "\" is not a number (for \"" + id + "\").";
        return false;
    }

    // The test is on the value, not the spelling: 3.0 passes and 3.5 is refused.
    if (dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr && number != std::floor (number))
    {
        error = "\"" + id + "\" takes whole numbers, not " + text.trim() + ".";
        return false;
    }

    // Both ends are allowed. A value outside is refused rather than clamped, so the user learns of
    // it.
    if (number < range.start || number > range.end)
    {
        error = "The value " + text.trim() + " is out of range for \"" + id + "\" (" +
                numberText (range.start) + " to " + numberText (range.end) + ").";
        return false;
    }

    plainValue = (float) number;
    return true;
}

juce::String describeParameter (const juce::RangedAudioParameter& parameter, const juce::String& id)
{
    // paddedRight does not shorten, so an ID over 16 characters pushes the later columns to the
    // right.
    auto line = id.paddedRight (' ', 16) + " " + parameter.getName (64).paddedRight (' ', 34) + " ";

    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        // A choice's plain value is its index; the limit keeps it inside the list for the lookup
        // below.
        const auto defaultIndex =
            juce::jlimit (0, choice->choices.size() - 1, (int) defaultPlainValue (parameter));
        return line + "choice: " + choice->choices.joinIntoString (" | ") + ", default " +
               choice->choices[defaultIndex];
    }

    // The default is compared on the 0 to 1 scale, with one half as the border between off and on.
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return line + "switch on/off, default " + (parameter.getDefaultValue() >= 0.5f ? "on" : "off");

    const auto& range = parameter.getNormalisableRange();
    return line + numberText (range.start) + " to " + numberText (range.end) + ", default " +
           numberText (defaultPlainValue (parameter));
}
} // namespace handpan::render
