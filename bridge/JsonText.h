#pragma once

#include <juce_core/juce_core.h>

namespace tembrel
{
/** JSON text for the page link, project files and saved state, several times faster than juce::JSON on
    whole songs (a song document is sent after every edit and with every "state" reply).

    parseJsonText reads what juce::JSON::parse reads into the same juce::var types (objects, arrays, text
    in double or single quotes, int for integers whose magnitude fits 31 bits, int64 above, double with a
    fraction or exponent, true, false, null as void; trailing commas and text after the top-level value
    are accepted as JUCE accepts them), refuses nesting deeper than `maxDepth` with a Spanish message,
    decodes surrogate pairs into one character, and refuses the malformed numbers JUCE lets through. */
bool parseJsonText (const juce::String& text, juce::var& result, juce::String& error, int maxDepth = 256);

/** Single-line JSON text in juce::JSON's layout ({"a": 1, "b": [1, 2]}, every character outside
    printable ASCII escaped), with doubles in their shortest exact form; non-finite numbers and values
    JSON cannot hold are written as null. */
juce::String toJsonText (const juce::var& value);

} // namespace tembrel
