#pragma once

#include <juce_core/juce_core.h>

namespace tembrel
{
/** Deepest nesting accepted in XML or JSON text from outside; far beyond any document we write. JUCE's
    parsers recurse once per level, so deeper text is refused before it reaches them. */
constexpr int maxNesting = 256;

/** True when no array or object of the JSON text is nested deeper than `limit` (strings are skipped). */
bool jsonNestingWithinLimit (const char* text, size_t size, int limit = maxNesting) noexcept;

/** Parses JSON text from outside. False when the text is nested too deeply or is not JSON; `result` is
    then void. */
bool parseJsonLimited (const juce::String& text, juce::var& result);

/** The same, with the reason for a refusal: "Documento JSON demasiado anidado" or the parser's message.
    Reads what juce::JSON reads, into the same types (engine/JsonText.h). */
bool parseJsonLimited (const juce::String& text, juce::var& result, juce::String& error);
/** The same for valid UTF-8 text outside a juce::String, read in place. */
bool parseJsonLimited (const char* utf8, size_t size, juce::var& result, juce::String& error);

} // namespace tembrel
