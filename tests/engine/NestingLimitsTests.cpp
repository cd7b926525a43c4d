/*
 * Checks the nesting guards that scan JSON and XML text before JUCE parses it. The depth scans
 * count levels over raw UTF-8 bytes, skipping strings, comments, CDATA and quoted attribute
 * values; parseJsonLimited and parseXmlLimited run the guard first and parse only what passes.
 * Later tests show that the XML guard's count matches the depth JUCE's parser actually builds,
 * that it refuses references and bytes it cannot vouch for, and that it caps nodes, attributes and
 * distinct names. The default depth limit is 256 levels.
 */
#include "engine/NestingLimits.h"
#include "engine/XmlGuard.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
juce::String repeat (const char* s, int n) { return juce::String::repeatedString (s, n); }

// Passes the UTF-8 byte count rather than the character count, matching the raw pointer.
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
    // 256 nested arrays pass and 257 fail; each of the 200 objects adds one level. 100000 unclosed
    // brackets fail on depth alone.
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
    // Starts non-void so the test shows a refused parse resets result to void instead of leaving
    // the old value.
    juce::var result{5};
    EXPECT_FALSE (tembrel::parseJsonLimited (repeat ("[", 200000), result));
    EXPECT_TRUE (result.isVoid ());
    EXPECT_TRUE (tembrel::parseJsonLimited ("{\"a\": [1, 2]}", result));
    EXPECT_EQ ((int) result["a"][1], 2);
    // Truncated JSON fails even though its depth is well within the limit.
    EXPECT_FALSE (tembrel::parseJsonLimited ("{\"a\": ", result));
}

TEST (NestingLimits, XmlDepthSkipsCommentsDeclarationsAndQuotedValues)
{
    struct Case
    {
        juce::String text;
        bool ok;
    };
    // Depth counts open tags only: self-closing siblings add none, and '/>' inside a quoted value
    // or tags inside comments and CDATA are not read as markup. The last case is 301 levels deep
    // once the single-quoted '>' is skipped.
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

    // 100000 open tags are refused before JUCE sees them, so parseXmlLimited returns null.
    EXPECT_EQ (tembrel::parseXmlLimited (repeat ("<a>", 100000)), nullptr);
    auto xml = tembrel::parseXmlLimited ("<r v=\"1\"><c/></r>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("v"), 1);
}

namespace
{
// Counts element levels from e down, ignoring text nodes; a leaf counts 1, so an element with one
// empty child gives 2.
int elementDepth (const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, elementDepth (*child));
    return deepest + 1;
}
} // namespace

TEST (NestingLimits, XmlGuardCountsTheLevelsJucesParserEnters)
{
    // Whatever comes before the tags, the guard lets through exactly the depth the limit allows, and
    // JUCE's parser really nests one level deeper on the text it refuses.
    const char* prefixes[] = {
        "",
        "<?xml version=\"1.0\"?>",
        "<!DOCTYPE r [>", // JUCE ends the DOCTYPE at the first balancing '>', bracket or not
        "<!DOCTYPE r [<!ENTITY e \"x\">]>",
        "<!DOCTYPE r SYSTEM \"x\" [ <!-- c --> ]>",
        "<!-- <!DOCTYPE --> <?pi ]> ?>\n",
        "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE r [ <!ELEMENT r ANY> ]>\n<?pi?>\n",
    };
    const char* openers[] = {
        "<a>",
        "<a x='>' y=\"&lt;/a&gt;\">",
        "< a >",
        "<a><![CDATA[<b>]]>",
        "<a><!--<b>--><?p <b>?>",
        "<a>&lt;&#x62;&#98;>text",
    };
    // A small limit keeps the texts short: n copies of each opener must pass at n = 8 and fail at
    // 9.
    constexpr int limit = 8;
    for (const auto* prefix : prefixes)
        for (const auto* opener : openers)
        {
            // The prefix, n copies of the opener, then n closing tags.
            const auto text = [&] (int n) { return juce::String (prefix) + repeat (opener, n) + repeat ("</a>", n); };
            const auto label = juce::String (prefix) + opener;
            EXPECT_TRUE (tembrel::xmlNestingWithinLimit (text (limit), limit)) << label;
            EXPECT_FALSE (tembrel::xmlNestingWithinLimit (text (limit + 1), limit)) << label;

            // Both lengths parse in JUCE and reach depth n, so the guard's refusal at 9 matches a
            // real ninth level and not a miscount of the comments, CDATA or references inside the
            // openers.
            for (int n : {limit, limit + 1})
            {
                auto parsed = juce::parseXML (text (n));
                ASSERT_NE (parsed, nullptr) << label;
                EXPECT_EQ (elementDepth (*parsed), n) << label;
            }
        }

    // The walk that overflowed the stack before: a DOCTYPE that looks unfinished, then deep tags.
    EXPECT_EQ (tembrel::parseXmlLimited ("<!DOCTYPE r [>" + repeat ("<a>", 200000)), nullptr);
}

TEST (NestingLimits, XmlGuardRefusesWhatItCannotVouchFor)
{
    struct Case
    {
        std::string bytes;
        bool ok;
    };
    // An unknown entity name, a bare '&', and empty, non-numeric, zero, surrogate or out-of-range
    // numeric references are refused; only the reference forms in the accepting cases pass.
    const Case cases[] = {
        // References: JUCE expands a named one from the DOCTYPE, or from its own name, into elements.
        {"<r>&amp;&LT;&quot;&apos;&gt;&#233;&#x1F600;</r>", true},
        {"<r a=\"&amp;&#x41;\"/>", true},
        {"<r>&e;</r>", false},
        {"<!DOCTYPE r [<!ENTITY e \"<a><a>\">]><r>&e;</r>", false},
        {"<r>&<a><a><a>;</r>", false},
        {"<r a=\"&e;\"/>", false},
        {"<r>a & b</r>", false},
        {"<r>&#x", false}, // JUCE steps past the end of the text here
        {"<r a='&#x'/>", false},
        {"<r>&#;</r>", false},
        {"<r>&#0;</r>", false},
        {"<r>&#1a;</r>", false},
        {"<r>&#xD800;</r>", false},
        {"<r>&#x110000;</r>", false},
        {"<r>&#x123456789;</r>", false},
        // Bytes: valid UTF-8 only, up to the first NUL, where JUCE's text ends.
        {"<r>caf\xc3\xa9 \xf0\x9f\x98\x80</r>", true},
        {std::string ("<r/>\0\xff", 6), true},
        {"\xef\xbb\xbf<r/>", true},
        {"<r><!--\xdb--></r>", false},
        {"<CadroTembrelNext62 version=\"1\"><?x\xdb?><Lanes/></CadroTembrelNext62>", false},
        {"<r a=\"\xe9\"/>", false},
        {"<r>\x80</r>", false},
        {"<r>\xc0\xaf</r>", false},         // overlong '/'
        {"<r>\xed\xa0\x80</r>", false},     // surrogate
        {"<r>\xf4\x90\x80\x80</r>", false}, // above U+10FFFF
        {"<r/>\xe2\x82", false},            // cut short at the end
    };
    // vouchedXmlText fills text only when it accepts, and every accepted case here is non-empty,
    // so an empty text matches a refusal.
    for (const auto& c : cases)
    {
        // The std::string length constructor keeps the bytes after an embedded NUL, so the guard
        // sees them and has to stop at the NUL itself.
        EXPECT_EQ (tembrel::xmlNestingWithinLimit (c.bytes.data(), c.bytes.size()), c.ok) << c.bytes;
        juce::String text;
        EXPECT_EQ (tembrel::vouchedXmlText (c.bytes.data(), c.bytes.size(), text), c.ok) << c.bytes;
        EXPECT_EQ (text.isEmpty(), ! c.ok);
    }
}

TEST (NestingLimits, XmlGuardRefusesLoopsThatReadNothingAndBoundsWhatTheParserBuilds)
{
    // Joins item(0) through item(n-1), so n distinct pieces when item uses its index.
    const auto many = [] (int n, const std::function<juce::String (int)>& item)
    {
        juce::String text;
        for (int i = 0; i < n; ++i)
            text << item (i);
        return text;
    };
    // Each element brings a new attribute name, n0, n1 and so on, while the tag name e repeats.
    const auto names = [] (int i) { return "<e n" + juce::String (i) + "=''/>"; };
    struct Case
    {
        const char* label;
        juce::String text;
        bool ok;
    };
    // Counts include the root: nodes at the limit is r plus maxXmlNodes - 1 elements, and the
    // text-block case pairs a text node with a CDATA node maxXmlNodes / 2 times. The attribute
    // case writes (maxXmlAttributes / 4 + 1) × 4 attributes, more than the cap. Names at the limit
    // is the tags r and e plus maxXmlNames - 2 attribute names.
    const Case cases[] = {
        // An instruction and then text: JUCE's child loop goes round without reading (both loops did).
        {"instruction before text", "<a><?p?>x</a>", false},
        {"instruction after text", "<a>x<?p?>y</a>", false},
        {"instruction, space, text", "<r><a> <?p?> x</a></r>", false},
        {"instruction before an element", "<a><?p?><b/>x</a>", true},
        {"comment before text", "<a><!--c-->x</a>", true},
        // Elements, text blocks and CDATA sections.
        {"nodes at the limit", "<r>" + juce::String::repeatedString ("<e/>", tembrel::maxXmlNodes - 1) + "</r>", true},
        {"one node more", "<r>" + juce::String::repeatedString ("<e/>", tembrel::maxXmlNodes) + "</r>", false},
        {"text blocks", "<r>" + juce::String::repeatedString ("x<![CDATA[y]]>", tembrel::maxXmlNodes / 2) + "</r>",
         false},
        // Attributes, and distinct names (tags and attributes alike).
        {"attributes",
         "<r>" + juce::String::repeatedString ("<e a='' b='' c='' d=''/>", tembrel::maxXmlAttributes / 4 + 1) + "</r>",
         false},
        {"names at the limit", "<r>" + many (tembrel::maxXmlNames - 2, names) + "</r>", true},
        {"one name more", "<r>" + many (tembrel::maxXmlNames - 1, names) + "</r>", false},
        {"tag names",
         "<r>" + many (tembrel::maxXmlNames, [] (int i) { return "<t" + juce::String (i) + "/>"; }) + "</r>", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (tembrel::xmlNestingWithinLimit (c.text), c.ok) << c.label;
        // Only accepted texts are parsed, showing that what the guard lets through still parses.
        if (c.ok)
        {
            EXPECT_NE (tembrel::parseXmlLimited (c.text), nullptr) << c.label;
        }
    }
}
