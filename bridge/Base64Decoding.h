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

} // namespace tembrel
