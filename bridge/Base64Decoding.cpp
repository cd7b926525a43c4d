/*
 * Decodes base64 text through a 256-entry table that maps each byte to its 6-bit value, to 64 for
 * "=" and to 255 for anything else. Both decodeBase64 overloads and decodeBase64InPlace run
 * decodeGroups: the overloads write into a vector sized for the text, and decodeBase64InPlace
 * writes over the text itself. isCanonicalBase64 looks only at where "=" sits and at the unused
 * bits of the last group, for text that decoding already accepts.
 */
#include "Base64Decoding.h"

#include <array>
#include <cstring>

namespace
{
constexpr uint8_t pad = 64, invalid = 255;

// Every entry starts as invalid, so any byte outside the alphabet maps to 255, including each byte
// of a multi-byte UTF-8 character.
constexpr std::array<uint8_t, 256> alphabet()
{
    std::array<uint8_t, 256> table{};
    for (auto& value : table)
        value = invalid;
    for (int i = 0; i < 26; ++i)
    {
        table[(size_t) ('A' + i)] = (uint8_t) i;
        table[(size_t) ('a' + i)] = (uint8_t) (26 + i);
    }
    for (int i = 0; i < 10; ++i)
        table[(size_t) ('0' + i)] = (uint8_t) (52 + i);
    table['+'] = 62;
    table['/'] = 63;
    table['='] = pad;
    return table;
}

constexpr auto values = alphabet();
} // namespace

namespace
{
/** Decodes `size` characters into `out`, which may be `in` itself: each group of four characters is read
    before its three bytes are written behind it. The number of bytes in `length`. */
bool decodeGroups (const uint8_t* in, size_t size, uint8_t* out, size_t& length)
{
    // A last group of fewer than four characters reads the text's end as a character, which none is.
    if (size % 4 != 0)
        return false;

    const auto* const first = out;
    for (const auto* group = in; group != in + size; group += 4)
    {
        const uint8_t a = values[group[0]], b = values[group[1]], c = values[group[2]], d = values[group[3]];
        // ORing values below 64 stays below 64, while a 64 or a 255 sets bit 6 or higher, so one
        // test confirms that a group has no "=" and no invalid character.
        if ((a | b | c | d) < pad)
        {
            *out++ = (uint8_t) (a << 2 | b >> 4);
            *out++ = (uint8_t) (b << 4 | c >> 2);
            *out++ = (uint8_t) (c << 6 | d);
            continue;
        }
        // The first two characters must carry data. A group whose third character is "=" gives one
        // byte whatever valid fourth character follows: "QQ==" gives 16 << 2 | 16 >> 4 = 65.
        if (a >= pad || b >= pad || c == invalid || d == invalid)
            return false;
        *out++ = (uint8_t) (a << 2 | b >> 4);
        if (c == pad)
            continue;
        *out++ = (uint8_t) (b << 4 | c >> 2);
        if (d != pad)
            *out++ = (uint8_t) (c << 6 | d);
    }
    // The count of bytes written; it is below size / 4 * 3 when groups carry "=".
    length = (size_t) (out - first);
    return true;
}
} // namespace

bool tembrel::decodeBase64 (const juce::String& text, LargeVector<uint8_t>& bytes)
{
    return decodeBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8(), bytes);
}

bool tembrel::decodeBase64 (const char* text, size_t size, LargeVector<uint8_t>& bytes)
{
    // This is the most the text can give, for example 8 characters give 6 bytes; the resize at 78
    // trims what "=" groups did not fill.
    bytes.resize (size / 4 * 3);
    size_t length = 0;
    if (!decodeGroups (reinterpret_cast<const uint8_t*> (text), size, bytes.data(), length))
        return false;
    bytes.resize (length);
    return true;
}

bool tembrel::decodeBase64InPlace (char* text, size_t size, size_t& length)
{
    auto* bytes = reinterpret_cast<uint8_t*> (text);
    // Writing over the input works because each group of four characters gives at most three
    // bytes, so the output never reaches the group still being read.
    return decodeGroups (bytes, size, bytes, length);
}

bool tembrel::isCanonicalBase64 (const char* text, size_t size)
{
    // Any non-empty text shorter than one group cannot decode.
    if (size < 4)
        return size == 0;
    // An "=" in any group but the last makes the text non-canonical.
    if (std::memchr (text, '=', size - 4) != nullptr)
        return false;
    const auto* last = reinterpret_cast<const uint8_t*> (text + size - 4);
    const uint8_t b = values[last[1]], c = values[last[2]], d = values[last[3]];
    // With "==" only the top 2 bits of b reach the byte, so its low 4 bits must be zero: "QR=="
    // has b = 17, and 17 & 15 = 1 fails the test.
    if (c == pad)
        return d == pad && (b & 15) == 0;
    // With a single "=", c >> 2 is the last bits used, so the 2 low bits of c must be zero.
    return d != pad || (c & 3) == 0;
}
