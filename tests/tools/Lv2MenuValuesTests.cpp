/*
 * Feeds small Turtle texts to correctMenuValues and checks the returned text, the number of
 * rewritten parameters and the error. The parameter helper builds both the input and the expected
 * output, so a comparison of whole texts also proves that everything around the menu values stays
 * untouched.
 */
#include "MenuValues.h"

#include <gtest/gtest.h>

// The correction of the framework's LV2 menu values, on small descriptions in its layout.

namespace
{
using handpan::lv2menus::correctMenuValues;

// Values are passed as text, so a test controls their exact spelling. With an empty list the
// parameter has a range but no menu.
juce::String parameter (const juce::String& name, const juce::String& minimum, const juce::String& maximum,
                        const juce::StringArray& values)
{
    juce::String text = "plug:" + name + "\n\ta lv2:Parameter ;\n\trdfs:label \"" + name +
                        "\" ;\n\trdfs:range atom:Float ;\n\tlv2:default 0 ;\n\tlv2:minimum " + minimum +
                        " ;\n\tlv2:maximum " + maximum;
    if (!values.isEmpty())
    {
        // Labels are the entry indices and do not depend on the values, so a rewrite changes the
        // rdf:value numbers alone.
        text << "\t ;\n\tlv2:portProperty lv2:enumeration ;\n\tlv2:scalePoint ";
        for (int i = 0; i < values.size(); ++i)
            text << (i != 0 ? ", " : "") << "[\n\t\trdfs:label \"" << i << "\" ;\n\t\trdf:value " << values[i]
                 << " ;\n\t]";
    }
    return text + " .\n\n";
}
} // namespace

TEST (Lv2MenuValues, MenusOnAZeroToOneScaleTakeTheirParametersUnits)
{
    // An entry becomes minimum + value * (maximum - minimum): for tuneDing 0.333333 gives 24 +
    // 0.333333 * 3, written as 25. strike has no menu and must pass through unchanged.
    const auto ttl = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n\n" +
                     parameter ("reverbType", "0", "2", { "0", "0.5", "1" }) +
                     parameter ("tuneDing", "24", "27", { "0", "0.333333", "0.666667", "1" }) +
                     parameter ("strike", "1", "127", {}) + parameter ("ring", "0", "1", { "0", "1" });
    const auto corrected = correctMenuValues (ttl);
    ASSERT_TRUE (corrected.error.isEmpty()) << corrected.error;
    EXPECT_EQ (corrected.parametersRewritten, 2); // "ring" already holds 0 and 1
    EXPECT_EQ (corrected.text, "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n\n" +
                                   parameter ("reverbType", "0", "2", { "0", "1", "2" }) +
                                   parameter ("tuneDing", "24", "27", { "24", "25", "26", "27" }) +
                                   parameter ("strike", "1", "127", {}) +
                                   parameter ("ring", "0", "1", { "0", "1" }));

    // A corrected description stays as it is.
    const auto again = correctMenuValues (corrected.text);
    EXPECT_EQ (again.parametersRewritten, 0);
    EXPECT_EQ (again.text, corrected.text);
}

TEST (Lv2MenuValues, MenusItCannotReadLeaveTheDescriptionAlone)
{
    struct Case
    {
        const char* what;
        juce::String ttl;
    };
    // The first case has 0, 3 and 4 on a range of 0 to 4, which are neither fractions up to 1 nor
    // even steps through the range. The others lack a range, a readable number or a second entry.
    const Case cases[] = {
        { "neither scale", parameter ("a", "0", "4", { "0", "3", "4" }) },
        { "no range", "plug:b\n\ta lv2:Parameter ;\n\tlv2:scalePoint [\n\t\trdf:value 0 ;\n\t], "
                      "[\n\t\trdf:value 1 ;\n\t] .\n" },
        { "unreadable value", parameter ("c", "0", "2", { "0", "half", "1" }) },
        { "one entry", parameter ("d", "0", "2", { "0" }) },
    };
    for (const auto& c : cases)
    {
        const auto corrected = correctMenuValues (c.ttl);
        EXPECT_TRUE (corrected.error.isNotEmpty()) << c.what;
        // On an error the text comes back empty, so a caller must look at the error before using
        // it.
        EXPECT_TRUE (corrected.text.isEmpty()) << c.what;
    }
}
