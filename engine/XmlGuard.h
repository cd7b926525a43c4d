#pragma once

#include "NestingLimits.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tembrel
{
/** Most elements, text blocks and CDATA sections, most attributes, and most distinct tag and attribute
    names that XML from outside may hold: about ten times what the program's own state holds (about
    24,000 elements and 107,000 attributes, some forty names). They keep the parser's memory and time in
    proportion to what a song needs: JUCE keeps every name in one sorted pool, so that distinct names cost
    time by their square. */
constexpr int maxXmlNodes = 262144;
constexpr int maxXmlAttributes = 1048576;
constexpr int maxXmlNames = 4096;

/** True when JUCE's XML parser, given this text, would nest no deeper than `limit` and would meet nothing
    the guard cannot vouch for. The scan follows JUCE's parser step by step over the same characters
    (declaration, DOCTYPE, comments, processing instructions, CDATA, attributes, text), counting levels
    instead of recursing. Refused: invalid UTF-8, entity references other than the five predefined ones
    and well-formed character references (JUCE expands others from the DOCTYPE, or from the reference's
    own name, into elements), anything nested deeper than the limit or beyond the counts above, and a step
    of the parser's loop over an element's children that would read nothing (a processing instruction
    before text, where JUCE's loop would go round for ever). */
bool xmlNestingWithinLimit (const juce::String& text, int limit = maxNesting);

/** The same for raw bytes: they must be valid UTF-8 up to their first NUL byte, where JUCE's text ends. */
bool xmlNestingWithinLimit (const char* text, size_t size, int limit = maxNesting);

/** XML text from outside, as the parser would see it: the bytes up to the first NUL. False, and `text`
    left empty, when they are not valid UTF-8 or the guard above refuses them. Bytes that hold a NUL after
    the text are checked in place, and become text only once accepted. */
bool vouchedXmlText (const void* bytes, size_t size, juce::String& text);

/** Parses XML text from outside; null when the guard refuses it or it is not XML. */
std::unique_ptr<juce::XmlElement> parseXmlLimited (const juce::String& text);

} // namespace tembrel
