/*
 * Pins down, as exact strings, the text helpers that carry data between the plug-in and its web
 * page. These helpers make JavaScript string literals, write JSON that JSON.parse accepts, take
 * the resource path from a page address, and read page events and script results back under a
 * nesting limit. The expected strings fix escaping, the spacing after ':' and ',' and number
 * formatting, so any change there fails here. emitEventScript is held to the UTF-8 of
 * emitByBackendScript over pageJson, so those three must change together.
 */
#include "webview/component/WebViewText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tembrel::web;

namespace
{
// Decodes the u8 literals as UTF-8 so the non-ASCII cases reach the helpers as the intended
// characters.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

TEST (JavascriptStringLiteral, EscapesEverythingThatCouldEndTheLiteralOrTheScript)
{
    const struct
    {
        juce::String in;
        juce::String out;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"it's", "\"it's\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"line\nbreak\r\ttab", "\"line\\nbreak\\r\\ttab\""},
        {"</script><b>", "\"\\u003C/script>\\u003Cb>\""},
        {juce::String::charToString (0x07) + juce::String::charToString (0x1f), "\"\\u0007\\u001f\""},
        {utf8 (u8"sep\u2028par\u2029"), "\"sep\\u2028par\\u2029\""},
        {utf8 (u8"ñandú 🥁"), utf8 (u8"\"ñandú 🥁\"")},
    };
    for (const auto& c : cases)
        EXPECT_EQ (javascriptStringLiteral (c.in), c.out) << c.in;
}

// The JSON goes in as one string argument, so it is escaped a second time: the two backslashes of
// a\\c become four.
TEST (JavascriptStringLiteral, EmitScriptCarriesTheJsonTextAsOneLiteral)
{
    EXPECT_EQ (emitByBackendScript ("reply", "{\"name\":\"a'b\\\\c\"}"),
               "window.__JUCE__.backend.emitByBackend(\"reply\", \"{\\\"name\\\":\\\"a'b\\\\\\\\c\\\"}\");");
}

// An undefined property is written as null, while the text "undefined" stays a quoted string.
TEST (PageJson, WritesOnlyWhatJsonParseAccepts)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("bell", juce::String ("a") + juce::String::charToString (0x07) + "\\a");
    object->setProperty ("missing", juce::var::undefined());
    object->setProperty ("word", "undefined");
    const juce::var value (object);

    EXPECT_EQ (pageJson (value), "{\"bell\": \"a\\u0007\\\\a\", \"missing\": null, \"word\": \"undefined\"}");
}

// Only the juce scheme with a host of exactly juce.backend gives a path; a host that merely begins
// with juce.backend is refused.
TEST (ResourcePath, KeepsEverythingAfterTheHost)
{
    EXPECT_EQ (resourcePathFromAddress ("juce://juce.backend/"), juce::String ("/"));
    EXPECT_EQ (resourcePathFromAddress ("juce://juce.backend/?bundle=ab12"), juce::String ("/?bundle=ab12"));
    EXPECT_EQ (resourcePathFromAddress ("juce://juce.backend/assets/a%20b.webp?v=1"),
               juce::String ("/assets/a%20b.webp?v=1"));
    EXPECT_FALSE (resourcePathFromAddress ("juce://other.host/index.html").has_value());
    EXPECT_FALSE (resourcePathFromAddress ("https://juce.backend/").has_value());
    EXPECT_FALSE (resourcePathFromAddress ("juce://juce.backend.evil/").has_value());
}

// The payload may be absent and is then void, but eventId must be a string inside a JSON object.
TEST (PageEvent, ReadsWellFormedMessagesAndRefusesTheRest)
{
    const auto event = parsePageEvent ("{\"eventId\":\"tembrelCommand\",\"payload\":{\"id\":3}}");
    ASSERT_TRUE (event.has_value());
    EXPECT_EQ (event->eventId, "tembrelCommand");
    EXPECT_EQ (static_cast<int> (event->payload["id"]), 3);

    const auto withoutPayload = parsePageEvent ("{\"eventId\":\"ping\"}");
    ASSERT_TRUE (withoutPayload.has_value());
    EXPECT_TRUE (withoutPayload->payload.isVoid());

    for (const auto* bad : {"", "not json", "[1,2]", "{\"payload\":1}", "{\"eventId\":7}", "\"text\""})
        EXPECT_FALSE (parsePageEvent (bad).has_value()) << bad;
}

// The boundary lies between 255 and 256 nested arrays inside the event object.
TEST (PageEvent, RefusesNestingBeyondTheLimitBeforeParsing)
{
    const auto nested = [] (int depth)
    {
        return "{\"eventId\":\"deep\",\"payload\":" + juce::String::repeatedString ("[", depth) +
               juce::String::repeatedString ("]", depth) + "}";
    };
    EXPECT_TRUE (parsePageEvent (nested (255)).has_value());
    EXPECT_FALSE (parsePageEvent (nested (256)).has_value());
    EXPECT_FALSE (parsePageEvent (nested (100000)).has_value());

    // Brackets inside strings do not count.
    const auto inString = "{\"eventId\":\"x\",\"payload\":\"" + juce::String::repeatedString ("[", 1000) + "\"}";
    EXPECT_TRUE (parsePageEvent (inString).has_value());
}

// Any top-level JSON value is accepted here, and empty text gives a present but void var rather
// than no value.
TEST (ScriptValue, ReadsAnyJsonValue)
{
    EXPECT_TRUE (parseScriptValue ("")->isVoid());
    EXPECT_EQ (static_cast<int> (*parseScriptValue ("3")), 3);
    EXPECT_EQ (parseScriptValue ("\"x\"")->toString(), "x");
    EXPECT_EQ ((*parseScriptValue ("{\"a\":[1,2]}"))["a"].size(), 2);
    EXPECT_FALSE (parseScriptValue ("nope").has_value());
    EXPECT_FALSE (parseScriptValue (juce::String::repeatedString ("[", 300) + juce::String::repeatedString ("]", 300))
                      .has_value());
}

TEST (PageEventScript, IsTheJsonOfThePayloadAsOneLiteral)
{
    const juce::juce_wchar lone[] = {'a', 0xdfff, 0};
    auto* object = new juce::DynamicObject();
    object->setProperty ("text", utf8 (u8"\"\\</script>\n\u2028ñ🥁") + juce::String::charToString (0x07));
    object->setProperty ("lone", juce::String (juce::CharPointer_UTF32 (lone)));
    object->setProperty ("list", juce::Array<juce::var>{1, juce::int64 (1) << 40, 0.5, -1.0e-7, false, juce::var()});
    object->setProperty ("inf", std::numeric_limits<double>::infinity());
    const juce::var payload (object);

    EXPECT_EQ (pageJson (payload), "{\"text\": \"\\\"\\\\</script>\\n\\u2028\\u00f1\\ud83e\\udd41\\u0007\", "
                                   "\"lone\": \"a\\udfff\", \"list\": [1, 1099511627776, 0.5, -1e-07, false, null], "
                                   "\"inf\": null}");
    const auto script = emitEventScript ("tembrelReply", payload);
    EXPECT_EQ (juce::String::fromUTF8 (script.data(), (int) script.size()),
               emitByBackendScript ("tembrelReply", pageJson (payload)));
}
