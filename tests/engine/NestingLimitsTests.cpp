#include "engine/NestingLimits.h"

#include <gtest/gtest.h>

namespace
{
juce::String repeat (const char* s, int n) { return juce::String::repeatedString (s, n); }

bool jsonOk (const juce::String& text)
{
    return tembrel::jsonNestingWithinLimit (text.toRawUTF8 (), text.getNumBytesAsUTF8 ());
}

bool xmlOk (const juce::String& text)
{
    return tembrel::xmlNestingWithinLimit (text.toRawUTF8 (), text.getNumBytesAsUTF8 ());
}
} // namespace

TEST (NestingLimits, JsonDepthIsCountedOutsideStrings)
{
    struct Case
    {
        juce::String text;
        bool ok;
    };
    const Case cases[] = {
        {repeat ("[", 256) + repeat ("]", 256), true},
        {repeat ("[", 257) + repeat ("]", 257), false},
        {repeat ("{\"a\":", 200) + "1" + repeat ("}", 200), true},
        {"[\"" + repeat ("[", 5000) + "\"]", true},     // brackets inside a string
        {"[\"\\\"" + repeat ("[", 5000) + "\"]", true}, // an escaped quote keeps the string open
        {repeat ("[", 100000), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (jsonOk (c.text), c.ok) << c.text.substring (0, 40);
}

TEST (NestingLimits, DeepJsonIsRefusedWithoutReachingTheParser)
{
    juce::var result{5};
    EXPECT_FALSE (tembrel::parseJsonLimited (repeat ("[", 200000), result));
    EXPECT_TRUE (result.isVoid ());
    EXPECT_TRUE (tembrel::parseJsonLimited ("{\"a\": [1, 2]}", result));
    EXPECT_EQ ((int) result["a"][1], 2);
    EXPECT_FALSE (tembrel::parseJsonLimited ("{\"a\": ", result));
}

TEST (NestingLimits, XmlDepthSkipsCommentsDeclarationsAndQuotedValues)
{
    struct Case
    {
        juce::String text;
        bool ok;
    };
    const Case cases[] = {
        {repeat ("<a>", 256) + repeat ("</a>", 256), true},
        {repeat ("<a>", 257) + repeat ("</a>", 257), false},
        {"<r>" + repeat ("<a/>", 5000) + "</r>", true}, // siblings, not depth
        {"<?xml version=\"1.0\"?><r>" + repeat ("<a x=\"/>\"></a>", 300) + "</r>", true},
        {"<r><!--" + repeat ("<a>", 1000) + "--></r>", true},
        {"<r><![CDATA[" + repeat ("<a>", 1000) + "]]></r>", true},
        {"<!DOCTYPE r [<!ENTITY e \"x\">]><r/>", true},
        {"<r a='>'>" + repeat ("<b>", 300), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (xmlOk (c.text), c.ok) << c.text.substring (0, 40);

    EXPECT_EQ (tembrel::parseXmlLimited (repeat ("<a>", 100000)), nullptr);
    auto xml = tembrel::parseXmlLimited ("<r v=\"1\"><c/></r>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("v"), 1);
}
