#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace tembrel::web
{

/** text as a double-quoted JavaScript string literal: quotes, backslashes and control characters escaped, line and
    paragraph separators and "<" written as \u escapes, so the literal cannot end early or close a script element. */
juce::String javascriptStringLiteral (const juce::String& text);

/** value as one line of JSON text that JSON.parse reads back to the same value, in juce::JSON's layout
    ({"a": 1, "b": [1, 2]}): every character outside printable ASCII escaped (astral ones as surrogate pairs, the
    bell character as "\u0007", not JUCE's "\a"), numbers in their shortest exact form, and non-finite numbers,
    undefined and values JSON cannot hold as null. Linear in the size of the text. */
juce::String pageJson (const juce::var& value);

/** The script that delivers one event to the page's listeners; the JSON text travels as a string literal. */
juce::String emitByBackendScript (const juce::String& eventId, const juce::String& jsonText);

/** The same script for payload, as UTF-8 text: the payload's JSON is written once, escaped for the string
    literal as it is written, into the one buffer that goes to the page. */
std::string emitEventScript (const juce::String& eventId, const juce::var& payload);

/** The path handed to the resource provider for an address under the resource-provider root: everything after the
    host, starting with "/" and keeping any query. Nothing for other addresses. */
std::optional<juce::String> resourcePathFromAddress (const juce::String& address);

/** An event the page sent: its identifier and payload. */
struct PageEvent
{
    juce::String eventId;
    juce::var payload;
};

/** Reads the page's {eventId, payload} message. Nothing when the text is not JSON, is nested too deeply, is not an
    object or has no text eventId. */
std::optional<PageEvent> parsePageEvent (const juce::String& jsonText);

/** Reads the JSON form of a script's value (empty text stands for undefined). Nothing when it is not JSON or is
    nested too deeply. */
std::optional<juce::var> parseScriptValue (const juce::String& jsonText);

} // namespace tembrel::web
