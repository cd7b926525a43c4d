#include "Base64Encoding.h"

#include <cstdint>

juce::String tembrel::encodeBase64 (const void* bytes, std::size_t size)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = static_cast<const uint8_t*> (bytes);
    const auto length = (size + 2) / 3 * 4;

    // Written straight into the new string's own buffer: a fresh string is not shared, and its text ends at the
    // terminator written last.
    juce::String text;
    text.preallocateBytes (length + 1);
    auto* out = text.getCharPointer().getAddress();
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3)
    {
        const uint32_t group = (uint32_t) in[i] << 16 | (uint32_t) in[i + 1] << 8 | in[i + 2];
        *out++ = alphabet[group >> 18];
        *out++ = alphabet[group >> 12 & 63];
        *out++ = alphabet[group >> 6 & 63];
        *out++ = alphabet[group & 63];
    }
    if (i < size)
    {
        const bool two = i + 1 < size;
        const uint32_t group = (uint32_t) in[i] << 16 | (two ? (uint32_t) in[i + 1] << 8 : 0u);
        *out++ = alphabet[group >> 18];
        *out++ = alphabet[group >> 12 & 63];
        *out++ = two ? alphabet[group >> 6 & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
    return text;
}
