#include "NestingLimits.h"

#include "JsonText.h"

namespace tembrel
{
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

bool parseJsonLimited (const char* utf8, size_t size, juce::var& result, juce::String& error)
{
    return parseJsonText (utf8, size, result, error, maxNesting);
}

} // namespace tembrel
