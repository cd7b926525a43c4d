#pragma once

#include <cstddef>

namespace tembrel
{
/** True when the bytes are well-formed UTF-8: no stray or missing continuation bytes, no overlong forms,
    no surrogates, nothing above U+10FFFF. JUCE's text classes trust their input and read past the end
    of a sequence that is cut short, so text from outside is checked before it becomes a juce::String. */
bool isValidUtf8 (const char* data, size_t size) noexcept;

} // namespace tembrel
