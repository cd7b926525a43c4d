/*
 * Encodes bytes by walking groups of three through forEachGroup, which hands each group's four
 * characters to a callback and stops as soon as that callback returns false. encodeBase64 writes
 * the characters into a preallocated string. isBase64Of compares them with existing text and stops
 * at the first mismatch. textLengthOf gives the text length both rely on.
 */
#include "Base64Encoding.h"

#include <cstdint>

namespace
{
/** Hands `emit` the four characters of each group of three bytes, the last group padded with "=". */
template <typename Emit> bool forEachGroup (const void* bytes, std::size_t size, Emit&& emit)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = static_cast<const uint8_t*> (bytes);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3)
    {
        // 24 bits, read 6 at a time from the top: "Man" is 77, 97, 110, which gives 0x4D616E and
        // so the first index 0x4D616E >> 18 = 19, "T", and the whole group "TWFu".
        const uint32_t group = (uint32_t) in[i] << 16 | (uint32_t) in[i + 1] << 8 | in[i + 2];
        if (!emit (alphabet[group >> 18], alphabet[group >> 12 & 63], alphabet[group >> 6 & 63], alphabet[group & 63]))
            return false;
    }
    if (i < size)
    {
        const bool two = i + 1 < size;
        // A missing byte counts as zero, so the bits it would fill come out zero in the last
        // character written.
        const uint32_t group = (uint32_t) in[i] << 16 | (two ? (uint32_t) in[i + 1] << 8 : 0u);
        return emit (alphabet[group >> 18], alphabet[group >> 12 & 63], two ? alphabet[group >> 6 & 63] : '=', '=');
    }
    return true;
}

// Each started group of three bytes gives four characters: 0 bytes give 0, 1 to 3 give 4, and 4
// give 8.
constexpr std::size_t textLengthOf (std::size_t size) { return (size + 2) / 3 * 4; }
} // namespace

juce::String tembrel::encodeBase64 (const void* bytes, std::size_t size)
{
    // Written straight into the new string's own buffer: a fresh string is not shared, and its text ends at the
    // terminator written last.
    juce::String text;
    // One more byte for the terminator written after the last group.
    text.preallocateBytes (textLengthOf (size) + 1);
    auto* out = text.getCharPointer().getAddress();
    forEachGroup (bytes, size,
                  [&out] (char a, char b, char c, char d)
                  {
                      out[0] = a;
                      out[1] = b;
                      out[2] = c;
                      out[3] = d;
                      out += 4;
                      return true;
                  });
    *out = '\0';
    return text;
}

bool tembrel::isBase64Of (const char* text, std::size_t length, const void* bytes, std::size_t size)
{
    // The length check comes first, so the comparison reads exactly `length` characters and never
    // goes past the text.
    if (length != textLengthOf (size))
        return false;
    return forEachGroup (bytes, size,
                         [&text] (char a, char b, char c, char d)
                         {
                             const bool same = text[0] == a && text[1] == b && text[2] == c && text[3] == d;
                             text += 4;
                             return same;
                         });
}
