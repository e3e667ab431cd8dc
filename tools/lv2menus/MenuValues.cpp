/*
 * Converts menu values in an LV2 plug-in's Turtle text from a 0 to 1 scale to the parameter's own
 * units. correctMenuValues walks the lines once and collects each unindented subject's range and
 * the positions of its menu values in a Block; correctBlock then checks the values and edits those
 * lines in place. The first error stops all further rewriting and leaves the result without text.
 */
#include "MenuValues.h"

#include <cmath>
#include <vector>

namespace handpan::lv2menus
{
namespace
{
// The tabs are part of the match: a line with other indentation is passed over.
const juce::String minimumKey = "\tlv2:minimum ";
const juce::String maximumKey = "\tlv2:maximum ";
const juce::String valueKey = "\t\trdf:value ";

/** A number as the description writes it: integers without a point, others to float precision. */
juce::String formatValue (double value)
{
    if (std::abs (value - std::round (value)) < 1.0e-9)
        return juce::String ((juce::int64) std::llround (value));
    // Seven decimals, then the zeros go: 0.5 is written as 0.5000000 and cut to 0.5.
    return juce::String (value, 7).trimCharactersAtEnd ("0");
}

/** The number after a key, up to the first space, tab or semicolon. */
bool readNumber (const juce::String& line, const juce::String& key, double& number)
{
    const auto text = line.substring (key.length()).upToFirstOccurrenceOf (" ", false, false).trim();
    const auto digits = text.trimCharactersAtEnd (";\t ");
    // getDoubleValue would take the leading digits of something like 12abc, so foreign characters
    // are refused first.
    if (digits.isEmpty() || !digits.containsOnly ("0123456789+-.eE"))
        return false;
    number = digits.getDoubleValue();
    return std::isfinite (number);
}

// What is known of the subject being read. valueLines holds indices into the line array, so lines
// may be changed but not added or removed while it is in use.
struct Block
{
    juce::String name;
    bool hasMinimum = false, hasMaximum = false;
    double minimum = 0.0, maximum = 0.0;
    std::vector<int> valueLines;
};

/** Rewrites one parameter's menu in lines; false with a message when its values are not understood. */
bool correctBlock (const Block& block, juce::StringArray& lines, int& rewritten, juce::String& error)
{
    const auto count = (int) block.valueLines.size();
    if (count == 0)
        return true;
    // Two entries are the least that can span a range; with one, the division by count - 1 below
    // would be by zero.
    if (!block.hasMinimum || !block.hasMaximum || count < 2 || block.maximum <= block.minimum)
    {
        error = block.name + ": a menu without a range the menu can be spread over";
        return false;
    }

    bool normalised = true, real = true;
    std::vector<double> corrected;
    for (int i = 0; i < count; ++i)
    {
        double written = 0.0;
        if (!readNumber (lines[block.valueLines[(size_t) i]], valueKey, written))
        {
            error = block.name + ": an unreadable menu value";
            return false;
        }
        // Entries are taken as evenly spaced in file order: with a range of 20 to 100 and five
        // entries, the second has fraction 0.25 and value 40.
        const auto fraction = (double) i / (double) (count - 1);
        const auto value = block.minimum + fraction * (block.maximum - block.minimum);
        const auto tolerance = 1.0e-4 * juce::jmax (1.0, block.maximum - block.minimum);
        normalised = normalised && std::abs (written - fraction) < 1.0e-4;
        real = real && std::abs (written - value) < tolerance;
        corrected.push_back (value);
    }

    // Tested before the 0 to 1 scale: for a range of 0 to 1 both hold, and nothing needs
    // rewriting.
    if (real)
        return true;
    if (!normalised)
    {
        error = block.name + ": menu values that are neither on a 0 to 1 scale nor in the parameter's units";
        return false;
    }

    for (int i = 0; i < count; ++i)
    {
        auto& line = lines.getReference (block.valueLines[(size_t) i]);
        line = valueKey + formatValue (corrected[(size_t) i]) + " ;";
    }
    ++rewritten;
    return true;
}
} // namespace

Correction correctMenuValues (const juce::String& ttl)
{
    Correction result;
    // Split at every line end, so that joining gives back the text byte for byte.
    juce::StringArray lines;
    lines.addTokens (ttl, "\n", "");

    Block block;
    auto finish = [&]
    {
        if (result.error.isEmpty())
            correctBlock (block, lines, result.parametersRewritten, result.error);
        // Reset even after an error, so that no range or value line carries over to the next
        // subject.
        block = {};
    };

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        if (line.isNotEmpty() && !juce::CharacterFunctions::isWhitespace (line[0]))
        {
            finish();
            block.name = line.trim();
        }
        else if (line.startsWith (minimumKey))
            block.hasMinimum = readNumber (line, minimumKey, block.minimum);
        else if (line.startsWith (maximumKey))
            block.hasMaximum = readNumber (line, maximumKey, block.maximum);
        else if (line.startsWith (valueKey))
            block.valueLines.push_back (i);
    }
    // No further subject follows the last one to close it.
    finish();

    if (result.error.isEmpty())
        result.text = lines.joinIntoString ("\n");
    return result;
}
} // namespace handpan::lv2menus
