#include "core/XmlTextChecks.h"

#include <gtest/gtest.h>

#include <cstring>

using handpan::isStrictUtf8;
using handpan::xmlNestsDeeperThan;

TEST (XmlTextChecks, StrictUtf8AcceptsOnlyShortestWellFormedSequences)
{
    const struct
    {
        const char* label;
        const char* bytes;
        bool valid;
    } cases[] = {
        { "ASCII", "<a b=\"c\"/>", true },
        { "two, three and four bytes", "\xc3\xa9 \xe2\x99\xaa \xf0\x9f\x8e\xb5", true },
        { "highest code point", "\xf4\x8f\xbf\xbf", true },
        { "over-long slash through C0", "<\xc0\xaf/>", false },
        { "over-long letter through C1", "<a\xc1\xa1/>", false },
        { "over-long three bytes", "\xe0\x80\xaf", false },
        { "over-long four bytes", "\xf0\x80\x80\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
        { "lead byte F5", "\xf5\x80\x80\x80", false },
        { "stray continuation", "a\x80", false },
        { "lead byte without continuation", "a\xc3", false },
        { "lead byte followed by ASCII", "\xe2\x99z", false },
        { "Latin-1", "caf\xe9", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isStrictUtf8 (c.bytes, std::strlen (c.bytes)), c.valid) << c.label;

    // The length bounds the check, as it bounds the text; a zero byte ends it, as it ends the text.
    EXPECT_FALSE (isStrictUtf8 ("\xe2\x99\xaa", 2));
    EXPECT_TRUE (isStrictUtf8 ("ab\0\xff", 4));
}

TEST (XmlTextChecks, NestingCountsOpenElementsOnly)
{
    const auto nested = [] (int levels)
    { return juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels); };

    EXPECT_FALSE (xmlNestsDeeperThan (nested (64)));
    EXPECT_TRUE (xmlNestsDeeperThan (nested (65)));
    // Tens of thousands of levels crash the framework's reader; the check walks them in one pass.
    EXPECT_TRUE (xmlNestsDeeperThan (juce::String::repeatedString ("<a>", 50000)));

    // Siblings, closed and self-closing elements, comments, CDATA, declarations and quoted '>'
    // characters add no level.
    EXPECT_FALSE (xmlNestsDeeperThan (juce::String::repeatedString ("<a><b/></a>", 1000)));
    EXPECT_FALSE (xmlNestsDeeperThan (
        "<?xml version=\"1.0\"?><r>" +
        juce::String::repeatedString ("<!-- <a> --><![CDATA[<a>]]><x v=\"<a>\"/>", 100) + "</r>"));
    EXPECT_TRUE (xmlNestsDeeperThan (nested (3), 2));
}

TEST (XmlTextChecks, OnlyTheLeadingDeclarationMayBeAProcessingInstruction)
{
    using handpan::xmlSafeToParse;
    EXPECT_TRUE (xmlSafeToParse ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a b=\"1\"><c/></a>"));
    EXPECT_TRUE (xmlSafeToParse ("  <a/>"));
    // The framework's reader loops forever on this one (found by the state fuzzer).
    EXPECT_FALSE (xmlSafeToParse ("<a><b>\"/at<?>0\"2\"></b></a>"));
    EXPECT_FALSE (xmlSafeToParse ("<?xml version=\"1.0\"?><a/><?x y?>"));
    EXPECT_FALSE (xmlSafeToParse (juce::String::repeatedString ("<a>", 65)));
}
