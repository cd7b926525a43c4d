#include "NestingLimits.h"

#include "../bridge/JsonText.h"

#include <cstring>

namespace tembrel
{
namespace
{
    // Index just after the first occurrence of `token` at or after `from`, or `size` when there is none.
    size_t skipPast (const char* text, size_t size, size_t from, const char* token) noexcept
    {
        const size_t n = std::strlen (token);
        for (size_t i = from; i + n <= size; ++i)
            if (std::memcmp (text + i, token, n) == 0)
                return i + n;
        return size;
    }

    bool startsWith (const char* text, size_t size, size_t at, const char* token) noexcept
    {
        const size_t n = std::strlen (token);
        return at + n <= size && std::memcmp (text + at, token, n) == 0;
    }
} // namespace

bool xmlNestingWithinLimit (const char* text, size_t size, int limit) noexcept
{
    int depth = 0;
    size_t i = 0;
    while (i < size)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsWith (text, size, i, "<!--"))
            i = skipPast (text, size, i + 4, "-->");
        else if (startsWith (text, size, i, "<![CDATA["))
            i = skipPast (text, size, i + 9, "]]>");
        else if (startsWith (text, size, i, "<?"))
            i = skipPast (text, size, i + 2, "?>");
        else if (startsWith (text, size, i, "<!"))
        {
            // A declaration, possibly with an internal subset in brackets.
            int brackets = 0;
            for (++i; i < size; ++i)
            {
                if (text[i] == '[')
                    ++brackets;
                else if (text[i] == ']')
                    --brackets;
                else if (text[i] == '>' && brackets <= 0)
                    break;
            }
            ++i;
        }
        else if (startsWith (text, size, i, "</"))
        {
            --depth;
            i = skipPast (text, size, i + 2, ">");
        }
        else
        {
            // An opening tag: find its end outside quoted attribute values.
            char quote = 0;
            size_t j = i + 1;
            for (; j < size; ++j)
            {
                const char c = text[j];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            const bool selfClosing = j < size && j > i + 1 && text[j - 1] == '/';
            if (! selfClosing && ++depth > limit)
                return false;
            i = j + 1;
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseXmlLimited (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    if (! xmlNestingWithinLimit (utf8, std::strlen (utf8)))
        return nullptr;
    return juce::parseXML (text);
}

bool jsonNestingWithinLimit (const char* text, size_t size, int limit) noexcept
{
    // JUCE's parser also takes strings in single quotes: a double quote inside one must not hide
    // the brackets that follow it.
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < size; ++i)
    {
        const char c = text[i];
        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}

bool parseJsonLimited (const juce::String& text, juce::var& result)
{
    juce::String error;
    return parseJsonLimited (text, result, error);
}

bool parseJsonLimited (const juce::String& text, juce::var& result, juce::String& error)
{
    // The bridge's reader stops at the nesting limit before its recursion runs deep, and reads whole
    // songs several times faster than juce::JSON.
    return parseJsonText (text, result, error, maxNesting);
}

} // namespace tembrel
