#include "Base64Decoding.h"

#include <array>

namespace
{
constexpr uint8_t pad = 64, invalid = 255;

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

bool tembrel::decodeBase64 (const juce::String& text, LargeVector<uint8_t>& bytes)
{
    const auto* in = reinterpret_cast<const uint8_t*> (text.toRawUTF8());
    const auto size = text.getNumBytesAsUTF8();
    // A last group of fewer than four characters reads the text's end as a character, which none is.
    if (size % 4 != 0)
        return false;

    bytes.resize (size / 4 * 3);
    auto* out = bytes.data();
    for (const auto* group = in; group != in + size; group += 4)
    {
        const uint8_t a = values[group[0]], b = values[group[1]], c = values[group[2]], d = values[group[3]];
        if ((a | b | c | d) < pad)
        {
            *out++ = (uint8_t) (a << 2 | b >> 4);
            *out++ = (uint8_t) (b << 4 | c >> 2);
            *out++ = (uint8_t) (c << 6 | d);
            continue;
        }
        if (a >= pad || b >= pad || c == invalid || d == invalid)
            return false;
        *out++ = (uint8_t) (a << 2 | b >> 4);
        if (c == pad)
            continue;
        *out++ = (uint8_t) (b << 4 | c >> 2);
        if (d != pad)
            *out++ = (uint8_t) (c << 6 | d);
    }
    bytes.resize ((size_t) (out - bytes.data()));
    return true;
}
