#pragma once

#include "PositionedInputStream.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <memory>

// Byte-level helpers shared by the readers of sample file headers (SampleFileCheck.cpp and
// CompressedSampleBounds.cpp).

namespace tembrel::samplebytes
{
/** More frames than any sample may have (30 seconds at 384 kHz, and one): a longer file is refused by the
    decoding rule whatever its rate, so its sound need not be looked at beyond that. */
constexpr juce::int64 framesBeyondAnySample = 30 * 384000 + 1;

/** Chunks or metadata blocks looked at before the sound must have turned up. */
constexpr int maxChunksBeforeSound = 256;

using Bytes = const juce::uint8*;

inline bool named (Bytes bytes, const char* name) noexcept { return std::memcmp (bytes, name, 4) == 0; }
inline juce::uint32 le16 (Bytes b) noexcept { return (juce::uint32) (b[0] | (b[1] << 8)); }
inline juce::uint32 le32 (Bytes b) noexcept { return le16 (b) | (le16 (b + 2) << 16); }
inline juce::uint64 le64 (Bytes b) noexcept { return le32 (b) | ((juce::uint64) le32 (b + 4) << 32); }
inline juce::uint32 be16 (Bytes b) noexcept { return (juce::uint32) ((b[0] << 8) | b[1]); }
inline juce::uint32 be32 (Bytes b) noexcept { return (be16 (b) << 16) | be16 (b + 2); }

/** Where the ID3v2 tag that starts with these 10 bytes ends. */
inline juce::int64 id3TagEnd (Bytes b) noexcept
{
    juce::int64 end = 10 + (b[9] & 0x7f) + ((b[8] & 0x7f) << 7) + ((b[7] & 0x7f) << 14) + ((b[6] & 0x7f) << 21);
    if ((b[5] & 0x10) != 0)
        end += 10; // a footer
    return end;
}

/** Reads exactly `count` bytes at `position`. */
inline bool readAt (juce::InputStream& stream, juce::int64 position, juce::uint8* destination, int count)
{
    return stream.setPosition (position) && stream.read (destination, count) == count;
}

/** A header written here followed by a window of another stream: what a reader is given in place of the
    file when the file's own header cannot be handed on as it stands. */
class HeaderViewStream final : public PositionedInputStream
{
public:
    HeaderViewStream (juce::MemoryBlock headerBytes, std::unique_ptr<juce::InputStream> sourceStream,
                      juce::int64 windowStart, juce::int64 windowLength)
        : PositionedInputStream ((juce::int64) headerBytes.getSize() + windowLength), header (std::move (headerBytes)),
          source (std::move (sourceStream)), start (windowStart)
    {
    }

    int read (void* destination, int bytes) override
    {
        auto* out = static_cast<char*> (destination);
        int done = 0;
        const auto headerSize = (juce::int64) header.getSize();
        if (bytes > 0 && position < headerSize)
        {
            const auto n = (int) juce::jmin ((juce::int64) bytes, headerSize - position);
            std::memcpy (out, static_cast<const char*> (header.getData()) + position, (size_t) n);
            position += n;
            done = n;
        }

        const auto wanted = (int) juce::jmin ((juce::int64) (bytes - done), total - position);
        if (wanted > 0 && source->setPosition (start + position - headerSize))
        {
            const auto got = source->read (out + done, wanted);
            if (got > 0)
            {
                position += got;
                done += got;
            }
        }
        return done;
    }

private:
    const juce::MemoryBlock header;
    const std::unique_ptr<juce::InputStream> source;
    const juce::int64 start;
};

} // namespace tembrel::samplebytes
