#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tembrel
{
/** The base64 text of `size` bytes, as juce::Base64::toBase64 writes it ("=" padding, no line breaks), written
    in one pass: a sample's file of tens of megabytes takes milliseconds. */
juce::String encodeBase64 (const void* bytes, std::size_t size);

/** Whether `text` is exactly what encodeBase64 writes for these bytes; nothing is written out. */
bool isBase64Of (const char* text, std::size_t length, const void* bytes, std::size_t size);

} // namespace tembrel
