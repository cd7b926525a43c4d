/*
 * Checks tembrel::jsonNestingWithinLimit, a bracket count over raw UTF-8 that must skip both quote
 * styles JUCE reads as strings. Also checks tembrel::parseJsonLimited. On refusal it returns false
 * and voids the result. Over-deep text gets a fixed message, and other failures get the parser's
 * message.
 */
#include "engine/NestingLimits.h"

#include <gtest/gtest.h>

namespace
{
juce::String repeat (const char* s, int n) { return juce::String::repeatedString (s, n); }
} // namespace

TEST (JsonNesting, SingleQuotedStringsAndStrayClosersCannotHideDepth)
{
    struct Case
    {
        juce::String text;
        bool ok;
    };
    // Case four opens 257 brackets after 300 closers, one more than the depth JsonText accepts.
    // The stray closers must not offset the openers.
    const Case cases[] = {
        // JUCE's parser reads '...' as a string: a double quote inside one must not open a string.
        {"['\"', " + repeat ("[", 5000), false},
        {"['" + repeat ("[", 5000) + "']", true},
        {"['\\'" + repeat ("[", 5000) + "']", true},
        {repeat ("]", 300) + repeat ("[", 257), false},
    };
    for (const auto& c : cases)
    {
        // strlen of the raw UTF-8 passes a byte length, not a character count.
        const auto* utf8 = c.text.toRawUTF8();
        EXPECT_EQ (tembrel::jsonNestingWithinLimit (utf8, std::strlen (utf8)), c.ok) << c.text.substring (0, 40);
    }
}

TEST (JsonNesting, RefusalCarriesASpanishReasonOrTheParserMessage)
{
    // The result starts as 5, so the test sees it voided.
    juce::var result{5};
    juce::String error;
    EXPECT_FALSE (tembrel::parseJsonLimited ("{\"a\": ['\"', " + repeat ("[", 200000), result, error));
    EXPECT_EQ (error, juce::String::fromUTF8 (u8"Documento JSON demasiado anidado"));
    EXPECT_TRUE (result.isVoid());

    // This truncated object is shallow, so the message comes from the parser itself.
    EXPECT_FALSE (tembrel::parseJsonLimited ("{\"a\": ", result, error));
    EXPECT_TRUE (error.contains ("error")) << error;

    EXPECT_TRUE (tembrel::parseJsonLimited ("{\"a\": [1, 'x']}", result, error));
    EXPECT_EQ (result["a"][1].toString(), "x");
}
