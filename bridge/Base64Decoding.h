#pragma once

#include "../engine/LargePages.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tembrel
{
/** Decodes base64 text into `bytes` (resized to what it decodes), accepting exactly what
    juce::Base64::convertFromBase64 accepts and giving the same bytes, about twenty times faster: groups
    of four characters of the base64 alphabet, "=" only as a group's third or fourth character (a group
    whose third character is "=" gives one byte, whose fourth is "=" two), nothing else. False, with
    `bytes` unspecified, for any other text. */
bool decodeBase64 (const juce::String& text, LargeVector<uint8_t>& bytes);

/** The same for `size` bytes of base64 text outside a juce::String. */
bool decodeBase64 (const char* text, size_t size, LargeVector<uint8_t>& bytes);

/** The same for base64 text in a buffer of the caller's: its first `length` bytes become what it decodes.
    False, with the buffer unspecified, where decodeBase64 is false. */
bool decodeBase64InPlace (char* text, size_t size, size_t& length);

/** Whether text that decodeBase64 takes is the one text that encodes its bytes: "=" only at its end, and no
    bits in its last characters that decoding drops. */
bool isCanonicalBase64 (const char* text, size_t size);

} // namespace tembrel
