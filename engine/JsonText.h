#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tembrel
{
/** JSON text for the page link, project files and saved state, several times faster than juce::JSON on
    whole songs (a song document is sent after every edit and with every "state" reply).

    parseJsonText reads what juce::JSON::parse reads into the same juce::var types (objects, arrays, text
    in double or single quotes, int for integers whose magnitude fits 31 bits, int64 above, double with a
    fraction or exponent, true, false, null as void; trailing commas and text after the top-level value
    are accepted as JUCE accepts them), refuses nesting deeper than `maxDepth` with a Spanish message,
    decodes surrogate pairs into one character, and refuses the malformed numbers JUCE lets through.
    Refusals are Spanish sentences; those about the syntax name the line and column. */
bool parseJsonText (const juce::String& text, juce::var& result, juce::String& error, int maxDepth = 256);

/** The same for UTF-8 text that is not in a juce::String (a request line read from a pipe): no copy of it
    is made. The text must be valid UTF-8. */
bool parseJsonText (const char* utf8, size_t size, juce::var& result, juce::String& error, int maxDepth = 256);

/** Long texts a reader leaves where they are: a text of `minimumBytes` or more that holds no escape is
    not copied into the result. `take` is given its bytes in the source text and returns the value that
    stands in its place. */
struct LongTexts
{
    size_t minimumBytes = 0;
    std::function<juce::var (char* utf8, size_t size)> take;
};

/** parseJsonText for UTF-8 text in a buffer of the caller's, handing long texts to `longTexts`. */
bool parseJsonText (char* utf8, size_t size, juce::var& result, juce::String& error, int maxDepth,
                    const LongTexts& longTexts);

/** Most members one object of a document may have, and most distinct member names one document may use
    (besides the names the program itself writes into documents). Far beyond any document of the program;
    they keep the work of reading hostile text in proportion to its length, since JUCE finds an object's
    members by walking them and keeps every name in one sorted pool. */
constexpr int maxObjectMembers = 256;
constexpr int maxMemberNames = 4096;

/** Single-line JSON text in juce::JSON's layout ({"a": 1, "b": [1, 2]}, every character outside
    printable ASCII escaped), with doubles in their shortest exact form. Infinities are written as 1e999
    and -1e999, which read back as the same infinities; NaN and values JSON cannot hold are written as
    null. */
juce::String toJsonText (const juce::var& value);

/** A value as a message shows it: a text, number or switch as its text form; an array or object as its
    JSON text, cut after `maxCharacters` characters. */
juce::String textOfValue (const juce::var& value, int maxCharacters = 60);

} // namespace tembrel
