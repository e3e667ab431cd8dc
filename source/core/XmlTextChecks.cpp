/*
 * Screens text before it reaches a recursive XML reader: one pass counts how deeply elements nest,
 * a search looks for processing instructions past the declaration, and text passes only when
 * neither objects. The UTF-8 check stands apart because it works on raw bytes, before they become
 * a juce::String. The XML checks do not validate the markup: names and the matching of end tags
 * are left to the reader.
 */
#include "core/XmlTextChecks.h"

#include <algorithm>
#include <cstring>

namespace handpan
{
bool xmlNestsDeeperThan (const juce::String& xml, int limit)
{
    auto p = xml.getCharPointer();
    int depth = 0;

    // Leaves p just after the terminator, or at the end of the text when there is none, which also
    // ends the outer loop.
    const auto skipPast = [&p] (const char* terminator)
    {
        const auto found = juce::CharacterFunctions::find (p, juce::CharPointer_ASCII (terminator));
        p = found.isEmpty() ? found : found + (int) std::strlen (terminator);
    };

    while (!p.isEmpty())
    {
        if (p.getAndAdvance() != '<')
            continue;

        if (*p == '/')
        {
            // Clamped at zero so that surplus end tags cannot build up a negative depth and hide
            // nesting that follows.
            depth = std::max (0, depth - 1);
            skipPast (">");
        }
        else if (*p == '?')
        {
            skipPast ("?>");
        }
        else if (p.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) == 0)
        {
            skipPast ("-->");
        }
        else if (p.compareUpTo (juce::CharPointer_ASCII ("![CDATA["), 8) == 0)
        {
            skipPast ("]]>");
        }
        else if (*p == '!')
        {
            skipPast (">");
        }
        else
        {
            // A start tag: find its end outside quoted attribute values.
            juce::juce_wchar quote = 0, previous = 0;
            bool selfClosing = false;

            while (!p.isEmpty())
            {
                const auto c = p.getAndAdvance();

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    // previous is the character right before the closing bracket. A tag ending in
                    // b="/" leaves the quote there, not the slash, so it still counts as a level.
                    selfClosing = previous == '/';
                    break;
                }

                previous = c;
            }

            // With a limit of 64, the 65th element open at once returns true, without reading the
            // rest.
            if (!selfClosing && ++depth > limit)
                return true;
        }
    }

    return false;
}

bool xmlHasInnerProcessingInstruction (const juce::String& xml)
{
    auto body = xml.trimStart();

    if (body.startsWith ("<?xml"))
        body = body.fromFirstOccurrenceOf ("?>", false, false);

    return body.contains ("<?");
}

bool xmlSafeToParse (const juce::String& text)
{
    return !xmlNestsDeeperThan (text) && !xmlHasInnerProcessingInstruction (text);
}

bool isStrictUtf8 (const char* text, size_t length) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;

    while (i < length && bytes[i] != 0)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The shortest form only: C0 and C1 would encode ASCII, E0 below A0 and F0 below 90 would
        // repeat shorter forms; ED from A0 on are surrogates; F4 from 90 on and F5 up lie beyond
        // U+10FFFF.
        size_t continuation = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
            continuation = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            continuation = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            continuation = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        // Keeps the reads below in bounds: a three-byte lead with two bytes left gives 2 <= 2 and
        // fails before bytes[i + 2] is touched. The subtraction cannot wrap, as i is below length
        // here.
        if (length - i <= continuation)
            return false;

        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;

        for (size_t k = 2; k <= continuation; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xbf)
                return false;

        i += continuation + 1;
    }

    return true;
}
} // namespace handpan
