#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace handpan
{
/** Every document the instrument reads (state blobs, preset files, the standalone's settings)
    needs a handful of levels; the framework's XML reader, its element tree and ValueTree::fromXml
    recurse once per level, so a document of nothing but opening tags would overflow the stack. */
constexpr int maxXmlNesting = 64;

/** True when the text opens more than limit elements inside one another. Comments, CDATA,
    processing instructions, declarations and quoted attribute values are skipped, as the XML
    reader skips them. Runs in one pass without recursion, so it is safe on any text. [any thread] */
bool xmlNestsDeeperThan (const juce::String& text, int limit = maxXmlNesting);

/** True when a processing instruction ("<?") follows anything but the leading XML declaration:
    the framework's reader loops forever on one followed by text inside an element. The
    instrument's documents hold none. [any thread] */
bool xmlHasInnerProcessingInstruction (const juce::String& text);

/** What every document passes before the framework's XML reader sees it: no deeper than
    maxXmlNesting, no inner processing instruction. (Its bytes are checked with isStrictUtf8
    before they become text.) [any thread] */
bool xmlSafeToParse (const juce::String& text);

/** True when the bytes up to length (or up to the first zero byte, where the framework's text
    classes stop) are well-formed UTF-8: no over-long form (lead bytes C0 and C1 among them), no
    surrogate, nothing beyond U+10FFFF, no stray or missing continuation byte. The framework's own
    check lets over-long forms through, and such text changes when it is written back. [any thread] */
bool isStrictUtf8 (const char* bytes, size_t length) noexcept;
} // namespace handpan
