/*
 * Pins tembrel::parseJsonText to juce::JSON::parse: both give the same values on texts JUCE
 * accepts. It refuses more, with Spanish line and column messages, and bounds depth, members per
 * object and distinct member names. tembrel::toJsonText must write JUCE's layout with shortest
 * round-tripping doubles. textOfValue renders values for messages. sameValue is the strict
 * comparison that every check relies on, and randomValue feeds round trips with seeded random
 * trees.
 */
#include "WebDocumentFixtures.h"

#include "engine/JsonText.h"

#include <cmath>

using namespace tembrel::test;

namespace
{
/** Same types and values, member order included. Doubles may differ far down: JUCE writes and reads them
    to about 15 digits. */
::testing::AssertionResult sameValue (const juce::var& a, const juce::var& b, const juce::String& path = "$")
{
    // Each failure is prefixed with the path reached so far, such as "$.v[2].k3é".
    auto differ = [&] (const juce::String& what) { return ::testing::AssertionFailure() << path << ": " << what; };

    if (a.isArray() || b.isArray())
    {
        if (!a.isArray() || !b.isArray() || a.size() != b.size())
            return differ ("array shape");
        for (int i = 0; i < a.size(); ++i)
            if (auto r = sameValue (a[i], b[i], path + "[" + juce::String (i) + "]"); !r)
                return r;
        return ::testing::AssertionSuccess();
    }
    if (auto* oa = a.getDynamicObject())
    {
        auto* ob = b.getDynamicObject();
        if (ob == nullptr || oa->getProperties().size() != ob->getProperties().size())
            return differ ("object shape");
        for (int i = 0; i < oa->getProperties().size(); ++i)
        {
            const auto name = oa->getProperties().getName (i);
            if (ob->getProperties().getName (i) != name)
                return differ ("member order");
            if (auto r = sameValue (oa->getProperties().getValueAt (i), ob->getProperties().getValueAt (i),
                                    path + "." + name.toString());
                !r)
                return r;
        }
        return ::testing::AssertionSuccess();
    }
    // int, int64 and double are kept apart, so 70 read as int does not match 70.0 read as double.
    if (a.isVoid() != b.isVoid() || a.isBool() != b.isBool() || a.isInt() != b.isInt() || a.isInt64() != b.isInt64() ||
        a.isDouble() != b.isDouble() || a.isString() != b.isString())
        return differ ("type " + juce::JSON::toString (a) + " / " + juce::JSON::toString (b));
    if (a.isDouble())
    {
        const auto x = (double) a, y = (double) b;
        // x == y covers infinities and signed zeros. Otherwise the gap must be within 1e-12 of x,
        // relative to x.
        if (!(x == y || std::abs (x - y) <= 1e-12 * std::abs (x)))
            return differ ("double " + juce::String (x, 17) + " / " + juce::String (y, 17));
        return ::testing::AssertionSuccess();
    }
    // Void, bool, int, int64 and string of equal type are compared through their text form.
    if (a.toString() != b.toString())
        return differ ("value " + a.toString() + " / " + b.toString());
    return ::testing::AssertionSuccess();
}

// Picks a value kind from nextInt. From depth 4 on only 7 kinds remain (0 to 6), so arrays and
// objects stop nesting there.
juce::var randomValue (juce::Random& r, int depth)
{
    switch (r.nextInt (depth > 3 ? 7 : 9))
    {
        case 0:
            return {};
        case 1:
            return r.nextInt();
        case 2:
            return r.nextInt64();
        case 3:
            return r.nextBool();
        case 4:
            // Magnitudes from about 1e-20 to 1e19 of either sign test exponent and precision
            // handling.
            return (r.nextDouble() - 0.5) * std::pow (10.0, r.nextInt (40) - 20);
        case 5:
            // An integer-valued double such as 70.0 must stay a double, not become an int.
            return (double) r.nextInt (1000);
        case 6:
        {
            juce::String s;
            // Builds 0 to 11 characters, drawn from quotes, backslash, slash, control escapes and
            // non-ASCII characters.
            for (int i = r.nextInt (12); --i >= 0;)
            {
                // No character beyond the first plane: JUCE reads its two escapes as two characters.
                const juce::juce_wchar pick[] = {'a', '"', '\\', '/', '\n', '\t', 0xb7, 0xf1, 0x2192, '\''};
                s += juce::String::charToString (pick[r.nextInt (10)]);
            }
            return s;
        }
        case 7:
        {
            juce::Array<juce::var> items;
            // Each array holds 0 to 5 items.
            for (int i = r.nextInt (6); --i >= 0;)
                items.add (randomValue (r, depth + 1));
            return items;
        }
        default:
        {
            auto* o = new juce::DynamicObject();
            for (int i = r.nextInt (6); --i >= 0;)
                o->setProperty ("k" + juce::String (r.nextInt (8)) + juce::String::charToString (0xe9),
                                randomValue (r, depth + 1));
            return o;
        }
    }
}
} // namespace

TEST (JsonText, ReadsWhatJuceReadsAsJuceReadsIt)
{
    // Every text here must parse with JUCE first. The list covers empty input, duplicate names,
    // trailing commas, trailing text, odd escapes and edge integers.
    const char* texts[] = {
        "{}",
        "[]",
        "",
        "   ",
        "[1, -2, 2147483647, 2147483648, -2147483648, 9223372036854775807]",
        "[0.5, -0.0, 1e3, 1.5E-3, 2.50, 00012, 1.0e308]",
        "{\"a\": {\"b\": [true, false, null, \"x\"]}, \"a\": 2, \"c\": 'single \"quoted\"'}",
        "[\"esc \\\" \\' \\\\ \\/ \\a \\b \\f \\n \\r \\t \\q \\u00e9 \\u2192\"]",
        "[1, 2, ]",
        "{\"a\": 1, }",
        "[1] trailing text",
        "[- 5]",
        "{\"k\\u00e9\": 1, \"k\u00e9\": 2}",
        "{\"bpm\": 108, \"lanes\": [{\"id\": 1, \"events\": [{\"on\": true, \"vel\": 90.0}]}]}",
    };
    for (const auto* text : texts)
    {
        juce::var expected, actual;
        juce::String error;
        ASSERT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (text), expected).wasOk()) << text;
        ASSERT_TRUE (tembrel::parseJsonText (juce::String::fromUTF8 (text), actual, error)) << text << ": " << error;
        // The match covers type and member order, not only the value.
        EXPECT_TRUE (sameValue (expected, actual)) << text;
    }
}

TEST (JsonText, RefusesWhatJuceRefusesAndMoreInSpanish)
{
    struct Case
    {
        const char* text;
        const char* error; // after "JSON inválido: "
        bool juceRefuses;
    };
    // Columns are 1-based and count characters. In "[\"éé\", x]" the x is character 8, though its
    // UTF-8 byte offset is 10.
    const Case cases[] = {
        {"5", u8"se esperaba '{' o '[' (línea 1, columna 1)", true},
        {"  \"text\"", u8"se esperaba '{' o '[' (línea 1, columna 3)", true},
        {"{\"a\": }", u8"error de sintaxis (línea 1, columna 7)", true},
        {"{\"a\" 1}", u8"se esperaba ':' (línea 1, columna 6)", true},
        {"{a: 1}", u8"se esperaba un nombre de miembro entre comillas dobles (línea 1, columna 2)", true},
        {"{\"\": 1}", u8"nombre de miembro vacío (línea 1, columna 3)", true},
        {"{\"a\": 1", u8"se esperaba ',' o '}' (línea 1, columna 8)", true},
        {"{", u8"objeto sin cerrar (línea 1, columna 1)", true},
        {"[1 2]", u8"se esperaba ',' o ']' (línea 1, columna 4)", true},
        {"[", u8"lista sin cerrar (línea 1, columna 1)", true},
        {"[\"open", u8"texto sin cerrar (línea 1, columna 7)", true},
        {"[\"\\u12x4\"]", u8"secuencia \\u inválida (línea 1, columna 4)", true},
        {"[\"\\u0000\"]", u8"carácter nulo en un texto (línea 1, columna 3)", true},
        {"[12abc]", u8"número inválido (línea 1, columna 4)", true},
        {"[tru]", u8"error de sintaxis (línea 1, columna 2)", true},
        {"{\"a\": [1,\n 2,\n x]}", u8"error de sintaxis (línea 3, columna 2)", true},
        {"[\"\u00e9\u00e9\", x]", u8"error de sintaxis (línea 1, columna 8)", true}, // columns count characters
        {"[-x]", u8"número inválido (línea 1, columna 2)", false},                   // JUCE reads this as a number
        {"[1e]", u8"se esperaba ',' o ']' (línea 1, columna 3)", true},
    };
    for (const auto& c : cases)
    {
        // The value starts as 3, so each refusal must be seen to void it.
        juce::var value{3};
        juce::String error;
        EXPECT_FALSE (tembrel::parseJsonText (juce::String::fromUTF8 (c.text), value, error)) << c.text;
        EXPECT_TRUE (value.isVoid());
        EXPECT_EQ (error, utf8 (u8"JSON inválido: ") + utf8 (c.error)) << c.text;
        juce::var ignored;
        // juceRefuses records whether JUCE also fails. Only "[-x]" is accepted by JUCE and refused
        // here.
        EXPECT_EQ (juce::JSON::parse (juce::String::fromUTF8 (c.text), ignored).failed(), c.juceRefuses) << c.text;
    }

    juce::var value;
    juce::String error;
    // Depth 257 is refused and 256 accepted below, which puts the limit at 256 nested containers.
    const auto deep = juce::String::repeatedString ("[", 257) + juce::String::repeatedString ("]", 257);
    EXPECT_FALSE (tembrel::parseJsonText (deep, value, error));
    EXPECT_EQ (error, utf8 (u8"Documento JSON demasiado anidado"));
    // 100000 unclosed "{\"a\":" prefixes must be refused. Only the failure is checked, not the
    // message.
    EXPECT_FALSE (tembrel::parseJsonText (juce::String::repeatedString ("{\"a\":", 100000), value, error));
    EXPECT_TRUE (tembrel::parseJsonText (
        juce::String::repeatedString ("[", 256) + juce::String::repeatedString ("]", 256), value, error));
}

TEST (JsonText, BoundsTheMembersOfAnObjectAndTheNamesOfADocument)
{
    // {"p0": 0, "p1": 0, ...}: `count` members named from `first` on.
    const auto members = [] (int count, int first = 0, const char* prefix = "p")
    {
        juce::StringArray list;
        for (int i = 0; i < count; ++i)
            list.add ("\"" + juce::String (prefix) + juce::String (first + i) + "\": 0");
        return "{" + list.joinIntoString (", ") + "}";
    };
    // Objects of 64 members naming `names` different members in all.
    const auto objects = [&] (int names, const juce::String& extra = {})
    {
        juce::StringArray list;
        for (int first = 0; first < names; first += 64)
            list.add (members (juce::jmin (64, names - first), first));
        return "[" + list.joinIntoString (", ") + extra + "]";
    };
    // One more object of 14 names. The test expects maxMemberNames p-names plus these still to be
    // accepted, while maxMemberNames + 1 p-names are refused.
    const juce::String programNames = ", {\"sampleBankId\": 1, \"sampleName\": 1, \"currentSceneId\": 1, "
                                      "\"stepCount\": 1, \"lanes\": 1, \"format\": 1, \"version\": 1, "
                                      "\"project\": 1, \"samples\": 1, \"assetId\": 1, \"name\": 1, "
                                      "\"base64\": 1, \"targetInst\": 1, \"listed\": 1}";
    // 5001 writings of "a" form one member, not 5001, and the last value, 2, wins.
    const auto repeated = "{" + juce::String::repeatedString ("\"a\": 1, ", 5000) + "\"a\": 2}";

    struct Case
    {
        juce::String text;
        const char* error; // null: accepted
    };
    const Case cases[] = {
        {members (tembrel::maxObjectMembers), nullptr},
        {members (tembrel::maxObjectMembers + 1), u8"Objeto JSON con demasiados miembros"},
        {members (200000), u8"Objeto JSON con demasiados miembros"},
        {repeated, nullptr}, // one member, written again and again
        {objects (tembrel::maxMemberNames, programNames), nullptr},
        {objects (tembrel::maxMemberNames + 1), u8"Documento JSON con demasiados nombres de miembro"},
    };
    for (const auto& c : cases)
    {
        juce::var value;
        juce::String error;
        EXPECT_EQ (tembrel::parseJsonText (c.text, value, error), c.error == nullptr) << c.text.substring (0, 80);
        // A successful parse must leave the error empty.
        EXPECT_EQ (error, c.error == nullptr ? juce::String() : utf8 (c.error)) << c.text.substring (0, 80);
    }

    juce::var value;
    juce::String error;
    ASSERT_TRUE (tembrel::parseJsonText (repeated, value, error));
    EXPECT_EQ (tembrel::toJsonText (value), "{\"a\": 2}");
}

TEST (JsonText, NumbersBeyondTheRangesAndSurrogatePairs)
{
    juce::var value;
    juce::String error;
    // Exponents past the double range become plus or minus infinity or 0. An integer beyond int64
    // becomes the double 1e20.
    ASSERT_TRUE (tembrel::parseJsonText ("[1e999, -1e999, 1e-999, 99999999999999999999, 0.1, 70.0]", value, error));
    EXPECT_EQ ((double) value[0], std::numeric_limits<double>::infinity());
    EXPECT_EQ ((double) value[1], -std::numeric_limits<double>::infinity());
    EXPECT_EQ ((double) value[2], 0.0);
    EXPECT_TRUE (value[3].isDouble());
    EXPECT_EQ ((double) value[3], 1e20);
    EXPECT_EQ ((double) value[4], 0.1);

    // A valid surrogate pair becomes the single code point U+1F600 and is written back as the
    // pair. A lone high surrogate survives the round trip as its escape.
    ASSERT_TRUE (tembrel::parseJsonText ("[\"\\ud83d\\ude00\", \"\\ud83d\"]", value, error));
    EXPECT_EQ (value[0].toString(), juce::String::charToString (0x1f600));
    EXPECT_EQ (tembrel::toJsonText (value[0]), "\"\\ud83d\\ude00\"");
    EXPECT_EQ (tembrel::toJsonText (value), "[\"\\ud83d\\ude00\", \"\\ud83d\"]");
}

TEST (JsonText, WritesJucesLayoutAndReadsBackEveryValue)
{
    EXPECT_EQ (tembrel::toJsonText (parseJson ("{\"a\": [1, 2.5, \"x\\u00b7\", null, true], \"b\": {}, \"c\": []}")),
               "{\"a\": [1, 2.5, \"x\\u00b7\", null, true], \"b\": {}, \"c\": []}");
    const auto infinity = std::numeric_limits<double>::infinity();
    // Infinities are written as 1e999 and -1e999, and NaN as null, so the text stays readable by
    // JUCE.
    EXPECT_EQ (tembrel::toJsonText (juce::Array<juce::var>{infinity, -infinity, std::nan ("")}),
               "[1e999, -1e999, null]");
    const juce::var numbers[] = {70.0, 0.1 + 0.2, -1e40,    1.0 / 3.0, std::nan (""), (juce::int64) 1 << 40,
                                 -7,   infinity,  -infinity};
    for (const auto& n : numbers)
    {
        juce::var back;
        juce::String error;
        const auto text = tembrel::toJsonText (juce::Array<juce::var>{n});
        ASSERT_TRUE (tembrel::parseJsonText (text, back, error)) << text;
        // NaN comes back as null, so it can only be checked as void.
        if (std::isnan ((double) n))
        {
            EXPECT_TRUE (back[0].isVoid()) << text;
            continue;
        }
        // Same type, and exactly the same number: the shortest form reads back the same double.
        EXPECT_EQ (tembrel::toJsonText (n), tembrel::toJsonText (back[0])) << text;
        EXPECT_EQ (back[0].isDouble(), n.isDouble()) << text;
        // 1 << 40 must come back as int64 and -7 as int, not as doubles.
        EXPECT_EQ ((double) n, (double) back[0]) << text;
    }

    // Random trees: our text read by JUCE, and JUCE's text read by us, give the values written.
    juce::Random random (1234);
    for (int i = 0; i < 300; ++i)
    {
        // Each random value sits under member "v" of an object root, since a bare value is refused
        // here.
        auto* root = new juce::DynamicObject();
        root->setProperty ("v", randomValue (random, 0));
        const juce::var tree (root);

        juce::var ours, theirs;
        juce::String error;
        ASSERT_TRUE (juce::JSON::parse (tembrel::toJsonText (tree), theirs).wasOk());
        EXPECT_TRUE (sameValue (tree, theirs)) << tembrel::toJsonText (tree);
        // JUCE's one-line text read by us is compared with JUCE's own reading of that text, not
        // with the tree itself.
        ASSERT_TRUE (tembrel::parseJsonText (juce::JSON::toString (tree, true), ours, error)) << error;
        EXPECT_TRUE (sameValue (juce::JSON::parse (juce::JSON::toString (tree, true)), ours))
            << juce::JSON::toString (tree, true);
    }
}

TEST (JsonText, ValuesInMessagesAreTextOrShortJson)
{
    juce::var list;
    juce::String error;
    ASSERT_TRUE (tembrel::parseJsonText (utf8 (u8"[\"Snare\", 3.5, true, null, {\"a\": [1, \"\u00b7\"]}, [") +
                                             juce::String::repeatedString ("12345, ", 20) + "0]]",
                                         list, error));
    EXPECT_EQ (tembrel::textOfValue (list[0]), "Snare");
    EXPECT_EQ (tembrel::textOfValue (list[1]), "3.5");
    // true renders as "1" and null as the empty string.
    EXPECT_EQ (tembrel::textOfValue (list[2]), "1");
    EXPECT_EQ (tembrel::textOfValue (list[3]), "");
    // Objects and arrays render as JSON text with non-ASCII escaped.
    EXPECT_EQ (tembrel::textOfValue (list[4]), "{\"a\": [1, \"\\u00b7\"]}");
    // With a limit of 12 the text keeps its first 12 characters, "[12345, 1234", and gains an
    // ellipsis.
    EXPECT_EQ (tembrel::textOfValue (list[5], 12), utf8 (u8"[12345, 1234…"));
}
