#pragma once

// Ogg files made to order: a short Vorbis tone by JUCE's writer, its pages, and pages of any content with a
// right checksum, so that a file can be intact page by page and still hostile to a decoder.

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tembrel::test::ogg
{
/** The length of the page that starts at `at`. */
inline size_t pageSize (const std::string& bytes, size_t at)
{
    const auto segments = (std::uint8_t) bytes[at + 26];
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments; ++i)
        length += (std::uint8_t) bytes[at + 27 + i];
    return length;
}

/** 0.1 s of a 441 Hz sine at 44.1 kHz as Ogg Vorbis, by JUCE's writer; `headersEnd` receives where its
    header pages (those of granule position 0) end. */
inline std::string tone (size_t& headersEnd)
{
    juce::MemoryBlock block;
    {
        juce::OggVorbisAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0, 1, 16, {}, 5));
        juce::AudioBuffer<float> sound (1, 4410);
        for (int i = 0; i < 4410; ++i)
            sound.setSample (0, i, 0.5f * std::sin ((float) i * 0.0628f));
        writer->writeFromAudioSampleBuffer (sound, 0, 4410);
    }
    const std::string bytes (static_cast<const char*> (block.getData()), block.getSize());
    headersEnd = 0;
    while (headersEnd + 27 <= bytes.size() &&
           std::all_of (bytes.begin() + (long) headersEnd + 6, bytes.begin() + (long) headersEnd + 14,
                        [] (char b) { return b == 0; }))
        headersEnd += pageSize (bytes, headersEnd);
    return bytes;
}

/** The stream serial number of the page that starts at `page`. */
inline std::uint32_t serialOf (const std::string& bytes, size_t page = 0)
{
    std::uint32_t serial = 0;
    for (int i = 3; i >= 0; --i)
        serial = (serial << 8) | (std::uint8_t) bytes[page + 14 + (size_t) i];
    return serial;
}

/** One page of stream `serial` holding `body` as one packet (or a piece of one), its checksum right.
    `flags`: 1 continues a packet, 2 begins a stream, 4 ends it. */
inline std::string page (std::uint32_t serial, std::uint32_t sequence, std::int64_t granule, int flags,
                         const std::string& body)
{
    std::string lacing;
    for (auto left = body.size();; left -= 255)
    {
        lacing += (char) (std::uint8_t) std::min (left, (size_t) 255);
        if (left < 255)
            break;
    }
    if (body.empty())
        lacing.clear(); // a page that holds nothing
    std::string p = "OggS";
    p += '\0';
    p += (char) flags;
    for (int i = 0; i < 8; ++i)
        p += (char) (std::uint8_t) ((std::uint64_t) granule >> (8 * i));
    for (const auto value : {serial, sequence, (std::uint32_t) 0})
        for (int i = 0; i < 4; ++i)
            p += (char) (std::uint8_t) (value >> (8 * i));
    p += (char) lacing.size();
    p += lacing + body;

    std::uint32_t crc = 0;
    for (const auto byte : p)
    {
        crc ^= (std::uint32_t) (std::uint8_t) byte << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i)
        p[22 + (size_t) i] = (char) (std::uint8_t) (crc >> (8 * i));
    return p;
}

/** The tone's header pages with the first page of a second stream among them (as a file carrying another
    kind of data beside the sound), then the tone's sound; `second` receives that stream's serial. */
inline std::string toneBesideASecondStream (std::uint32_t& second)
{
    size_t headersEnd = 0;
    const auto bytes = tone (headersEnd);
    const auto firstPage = pageSize (bytes, 0);
    second = serialOf (bytes) ^ 0x5a5a5a5au;
    return bytes.substr (0, firstPage) + page (second, 0, 0, 2, "not sound") + bytes.substr (firstPage);
}
} // namespace tembrel::test::ogg
