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

/** Where a block of text lies in bytes given to vouchedXmlTextApart: [start, end). */
struct XmlTextSpan
{
    size_t start = 0;
    size_t end = 0;
    bool found = false;
};

/** vouchedXmlText for bytes that hold a NUL after the text, leaving one bulky block of text out: the
    content of the root's first child element named `tag`, from its opening tag to its closing tag. `text`
    then holds the rest (that child empty) and `span` where the content lies in `bytes`, to be read apart
    with readXmlTextBlock; the text is then never held twice over. Without such a child, or without a NUL
    in the bytes, `span` is not found and `text` holds everything. */
bool vouchedXmlTextApart (const void* bytes, size_t size, const char* tag, juce::String& text, XmlTextSpan& span);

/** The UTF-8 characters JUCE's parser makes of a block of text that the guard has vouched for: entities
    replaced, line ends read as it reads them. False when the block is not one text element to JUCE (it
    holds a comment, a section or an element, or only white space): JUCE's parser must then read it. */
bool readXmlTextBlock (const char* block, size_t size, juce::MemoryBlock& characters);

/** readXmlTextBlock into the block itself, whose first `length` bytes then hold the characters. A block
    JUCE's parser must read (false) is left untouched. */
bool readXmlTextBlockInPlace (char* block, size_t size, size_t& length);

/** Parses XML text from outside; null when the guard refuses it or it is not XML. */
std::unique_ptr<juce::XmlElement> parseXmlLimited (const juce::String& text);

} // namespace tembrel
