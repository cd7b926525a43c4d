#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tembrel
{
/** Reads a native document's JSON text as parseJsonLimited does, from a buffer that the caller gives up: its
    bytes may change, and its pages may be given back to the system (they then read as zeros). Each sample
    record's long base64 text, most of a large document, becomes the record's file bytes (its "file" member,
    as the request-body channel brings a file) straight from the buffer, without a text of its own, and
    every stretch of the buffer goes back as soon as it has been read: all but the samples' texts once the
    document is parsed, each text once its bytes are made. So a restore never holds the document's text,
    its samples' texts and their bytes all at once. A text that is not the one base64 text of its bytes
    stays a text, exactly as it came. */
bool parseNativeDocumentText (char* utf8, size_t size, juce::var& document, juce::String& error);

} // namespace tembrel
