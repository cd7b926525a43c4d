#pragma once

#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace tembrel::test
{
inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

inline juce::var parseJson (const juce::String& text)
{
    juce::var value;
    const auto result = juce::JSON::parse (text, value);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage() << " in " << text.substring (0, 200);
    return value;
}

inline juce::String toJson (const juce::var& value) { return juce::JSON::toString (value, true); }

/** "events" of `count` steps; the steps listed in `on` sound. */
inline juce::String eventsJson (int count, std::initializer_list<int> on = {})
{
    juce::StringArray events;
    for (int i = 0; i < count; ++i)
    {
        const bool sounds = std::find (on.begin(), on.end(), i) != on.end();
        events.add (sounds ? "{\"on\": true, \"vel\": 100}" : "{\"on\": false}");
    }
    return "[" + events.joinIntoString (", ") + "]";
}

/** A valid page lane; `extra` adds or overrides members (later members win in JUCE's parser). */
inline juce::String laneJson (int id, const char* inst, int steps = 16, const juce::String& extra = {})
{
    return "{\"id\": " + juce::String (id) + ", \"inst\": \"" + inst +
           "\", \"genre\": \"Pop\", \"events\": " + eventsJson (steps) + (extra.isEmpty() ? "" : ", " + extra) + "}";
}

/** A valid page document holding the given lanes; `extra` adds top-level members. */
inline juce::String documentJson (const juce::StringArray& lanes, const juce::String& extra = {}, int steps = 16)
{
    return "{\"theme\": \"circo\", \"stepCount\": " + juce::String (steps) + ", \"lanes\": [" +
           lanes.joinIntoString (", ") + "]" + (extra.isEmpty() ? "" : ", " + extra) + "}";
}

/** Applies a document; the error text, or empty on success. */
inline juce::String applyError (TembrelProcessor& processor, const juce::var& document, bool keepQueue = true)
{
    juce::String error;
    const auto ok = processor.applyWebProject (document, error, keepQueue);
    EXPECT_EQ (ok, error.isEmpty()) << error;
    return ok ? juce::String() : error;
}

/** Runs a verb; the reply, or the refusal text in `error`. */
inline juce::var command (TembrelProcessor& processor, const juce::String& verb, const juce::var& data = {},
                          int64_t epoch = -1, juce::String* error = nullptr)
{
    try
    {
        auto reply = processor.nativeCommand (verb, data, epoch);
        if (error != nullptr)
            error->clear();
        return reply;
    }
    catch (const std::exception& e)
    {
        if (error == nullptr)
            ADD_FAILURE() << verb << ": " << e.what();
        else
            *error = juce::String::fromUTF8 (e.what());
        return {};
    }
}

/** The refusal text of a verb that must fail. */
inline juce::String commandError (TembrelProcessor& processor, const juce::String& verb, const juce::var& data = {},
                                  int64_t epoch = -1)
{
    juce::String error;
    command (processor, verb, data, epoch, &error);
    EXPECT_TRUE (error.isNotEmpty()) << verb << " should have failed";
    return error;
}

/** Member names of a JSON object, in order. */
inline juce::StringArray memberNames (const juce::var& object)
{
    juce::StringArray names;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            names.add (p.name.toString());
    return names;
}

} // namespace tembrel::test
