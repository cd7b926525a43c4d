#include "WebDocumentFixtures.h"

#include "bridge/WebDocumentReading.h"

#include <cmath>
#include <limits>

using namespace tembrel::test;

TEST (WebDocumentReading, NumberSwitchAndTextRules)
{
    // Members as the page may send them; "x" is read from each object.
    struct Case
    {
        const char* json;
        double number;    // default 7
        bool flag;        // default true
        const char* text; // default "d"; null: not checked
    };
    const Case cases[] = {
        {"{}", 7.0, true, "d"},            // absent: the defaults
        {"{\"x\": null}", 0.0, false, ""}, // null is not absent
        {"{\"x\": 12}", 12.0, true, "12"},
        {"{\"x\": -2.5}", -2.5, true, "-2.5"},
        {"{\"x\": 0}", 0.0, false, "0"},
        {"{\"x\": true}", 1.0, true, "1"},
        {"{\"x\": false}", 0.0, false, "0"},
        {"{\"x\": \"64abc\"}", 64.0, true, "64abc"}, // leading decimal number
        {"{\"x\": \"yes\"}", 0.0, true, "yes"},
        {"{\"x\": \"abc\"}", 0.0, false, "abc"},
        {"{\"x\": \"\"}", 0.0, false, ""},
        {"{\"x\": [1, 2]}", 0.0, true, "[1, 2]"}, // arrays and objects as JSON text, never an address
        {"{\"x\": {\"a\": {}}}", 0.0, true, "{\"a\": {}}"},
        {"{\"x\": 1e999}", 7.0, true, nullptr}, // not finite: the default
        {"{\"x\": -1e999}", 7.0, true, nullptr},
        {"[1, 2]", 7.0, true, "d"}, // members of an array read as absent
        {"{\"y\": 3}", 7.0, true, "d"},
    };
    const juce::Identifier x ("x");
    for (const auto& c : cases)
    {
        const auto object = parseJson (c.json);
        EXPECT_EQ (tembrel::getNumber (object, x, 7.0), c.number) << c.json;
        EXPECT_EQ (tembrel::getSwitch (object, x, true), c.flag) << c.json;
        if (c.text != nullptr)
        {
            EXPECT_EQ (tembrel::getText (object, x, "d"), juce::String (c.text)) << c.json;
        }
    }

    // A containing object that is absent or not an object gives the default.
    EXPECT_EQ (tembrel::getNumber (juce::var(), x, 7.0), 7.0);
    EXPECT_EQ (tembrel::getNumber (juce::var (5), x, 7.0), 7.0);
    EXPECT_EQ (tembrel::getText (juce::var ("text"), x, "d"), "d");
}

TEST (WebDocumentReading, IntegersTruncateTowardZeroAndSaturate)
{
    constexpr auto lo = std::numeric_limits<int32_t>::min();
    constexpr auto hi = std::numeric_limits<int32_t>::max();
    const std::pair<double, int32_t> cases[] = {
        {3.9, 3},     {-3.9, -3},         {0.0, 0},           {1e12, hi},          {-1e12, lo},        {1e300, hi},
        {-1e300, lo}, {2147483647.0, hi}, {2147483648.0, hi}, {-2147483649.0, lo}, {std::nan (""), 0},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ (tembrel::truncateToInt (value), expected) << value;

    EXPECT_EQ (tembrel::narrowToFloat (1e300), std::numeric_limits<float>::max());
    EXPECT_EQ (tembrel::narrowToFloat (-1e300), -std::numeric_limits<float>::max());
    EXPECT_EQ (tembrel::narrowToFloat (0.25), 0.25f);
}
