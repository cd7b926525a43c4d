#include "SampleFileCheck.h"

#include "SampleBytes.h"

#include <FLAC/stream_decoder.h>
#include <ogg/ogg.h>

// How much of a FLAC, Ogg or MP3 file a decoder is given: no more than the sound a sample may hold can take,
// so that no file, however large or damaged, keeps a decoder searching for long.

namespace tembrel
{
namespace
{
    using namespace samplebytes;

    /** The bytes that FLAC frames holding `frames` frames of the stream information's format can take at
        most: every sample stored verbatim, and a frame header, the subframe headers and a checksum per block
        of the smallest size declared. */
    juce::int64 flacFramesBound (Bytes info, juce::int64 frames) noexcept
    {
        const auto smallestBlock = juce::jmax ((juce::int64) 16, (juce::int64) be16 (info));
        const auto packed = ((juce::uint64) be32 (info + 10) << 32) | be32 (info + 14);
        const auto channels = (juce::int64) ((packed >> 41) & 7) + 1;
        const auto bits = (juce::int64) ((packed >> 36) & 31) + 1;
        const auto blocks = frames / smallestBlock + 1;
        return (frames * channels * bits + 7) / 8 + blocks * (32 + 4 * channels);
    }

    juce::int64 flacDeclaredFrames (Bytes info) noexcept
    {
        return (juce::int64) ((((juce::uint64) be32 (info + 10) << 32) | be32 (info + 14)) & 0xfffffffffull);
    }

    /** Where a FLAC stream's metadata blocks lie: the stream information first, every block in the file. */
    struct FlacLayout
    {
        juce::int64 infoStart = -1; // the 34 bytes of the stream information
        juce::int64 framesStart = -1;
        juce::uint8 info[34]{};
    };

    bool readFlacLayout (juce::InputStream& stream, juce::int64 start, FlacLayout& layout)
    {
        const auto size = stream.getTotalLength();
        auto position = start + 4;
        for (int blocks = 0;; ++blocks)
        {
            juce::uint8 header[4];
            if (blocks >= maxChunksBeforeSound || !readAt (stream, position, header, 4))
                return false;
            const auto length = (juce::int64) ((header[1] << 16) | (header[2] << 8) | header[3]);
            if (blocks == 0)
            {
                if ((header[0] & 0x7f) != 0 || length != 34 || !readAt (stream, position + 4, layout.info, 34))
                    return false;
                layout.infoStart = position + 4;
            }
            position += 4 + length;
            if (position > size)
                return false;
            if ((header[0] & 0x80) != 0)
            {
                layout.framesStart = position;
                return true;
            }
        }
    }

    /** Counts the frames that libFLAC decodes from a stream, up to `stopAfter`: the length of a FLAC
        stream written where its writer could not go back to fill in the total (ffmpeg to a pipe leaves it
        0, "unknown"). */
    class FlacFrameCounter
    {
    public:
        FlacFrameCounter (juce::InputStream& s, juce::int64 limit) : stream (s), stopAfter (limit) {}

        juce::int64 count()
        {
            auto* decoder = FLAC__stream_decoder_new();
            if (decoder == nullptr)
                return 0;
            if (FLAC__stream_decoder_init_stream (decoder, readBytes, nullptr, nullptr, nullptr, atEnd, countFrames,
                                                  nullptr, ignoreError, this) == FLAC__STREAM_DECODER_INIT_STATUS_OK)
                FLAC__stream_decoder_process_until_end_of_stream (decoder);
            FLAC__stream_decoder_delete (decoder);
            return frames;
        }

    private:
        juce::InputStream& stream;
        const juce::int64 stopAfter;
        juce::int64 frames = 0;

        static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                        void* client)
        {
            auto& self = *static_cast<FlacFrameCounter*> (client);
            const auto got = self.stream.read (buffer, (int) juce::jmin (*bytes, (size_t) 1 << 20));
            *bytes = (size_t) juce::jmax (0, got);
            return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }

        static FLAC__bool atEnd (const FLAC__StreamDecoder*, void* client)
        {
            return static_cast<FlacFrameCounter*> (client)->stream.isExhausted();
        }

        static FLAC__StreamDecoderWriteStatus countFrames (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                           const FLAC__int32* const[], void* client)
        {
            auto& self = *static_cast<FlacFrameCounter*> (client);
            self.frames += frame->header.blocksize;
            return self.frames > self.stopAfter ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT
                                                : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        static void ignoreError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}
    };

    /** A FLAC stream cut after the most bytes its declared sound can take. When the total is 0, unknown,
        the frames are counted (up to one more than 30 seconds at the declared rate) and the stream
        information handed on declares what was counted. */
    std::unique_ptr<juce::InputStream> flacWithinBounds (std::unique_ptr<juce::InputStream> stream)
    {
        juce::uint8 b[10]{};
        juce::int64 start = 0;
        if (readAt (*stream, 0, b, 10) && std::memcmp (b, "ID3", 3) == 0)
            start = id3TagEnd (b);

        FlacLayout layout;
        if (!readFlacLayout (*stream, start, layout))
            return nullptr;

        const auto declared = flacDeclaredFrames (layout.info);
        const auto bound = flacFramesBound (layout.info, declared > 0 ? juce::jmin (declared, framesBeyondAnySample)
                                                                      : framesBeyondAnySample);
        const auto limit = juce::jmin (stream->getTotalLength(), layout.framesStart + bound);
        stream->setPosition (0);
        if (declared > 0)
        {
            if (stream->getTotalLength() <= limit)
                return stream;
            return std::make_unique<juce::SubregionStream> (stream.release(), 0, limit, true);
        }

        const auto rate = (juce::int64) (be32 (layout.info + 10) >> 12);
        const auto stopAfter = rate > 0 ? juce::jmin (30 * rate + 1, framesBeyondAnySample) : framesBeyondAnySample;
        juce::int64 counted = 0;
        {
            juce::SubregionStream frames (stream.get(), 0, limit, false);
            counted = FlacFrameCounter (frames, stopAfter).count();
        }

        // Everything up to the end of the stream information, its total rewritten (the low 36 bits of
        // bytes 13 to 17), then the rest of the file as it stands.
        const auto headEnd = layout.infoStart + 34;
        juce::MemoryBlock head ((size_t) headEnd);
        if (!readAt (*stream, 0, static_cast<juce::uint8*> (head.getData()), (int) headEnd))
            return nullptr;
        auto* total = static_cast<juce::uint8*> (head.getData()) + layout.infoStart + 13;
        total[0] = (juce::uint8) ((total[0] & 0xf0) | ((counted >> 32) & 0x0f));
        for (int i = 1; i < 5; ++i)
            total[i] = (juce::uint8) (counted >> (8 * (4 - i)));
        return std::make_unique<HeaderViewStream> (std::move (head), std::move (stream), headEnd, limit - headEnd);
    }

    /** Where the Vorbis sound an Ogg stream starts with ends: the end of the last page of the Vorbis stream
        within the run of whole, intact pages (capture pattern, version, checksum) that the stream starts
        with, within maxOggSampleBytes and maxOggSamplePages, before a second link of a chained file. 0 when
        no Vorbis stream begins there.

        libvorbisfile looks for the last page of the sound by searching backwards from the end of what it is
        given, in steps of 64 KB that each read everything from the step's start to the end: behind damage
        the cost grows with the square of the damaged bytes, and behind the pages of another stream (a file
        may carry one beside the sound) it reads 64 KB for every page. Ended at the sound's last page, the
        search finds it at once. Damage ends the sound there. */
    juce::int64 oggSoundLength (juce::InputStream& stream)
    {
        ogg_sync_state sync;
        ogg_sync_init (&sync);
        juce::int64 fed = 0, pages = 0, runEnd = 0, soundEnd = 0;
        long vorbisSerial = -1;
        bool pastHeaders = false;
        for (;;)
        {
            ogg_page page;
            const auto step = ogg_sync_pageseek (&sync, &page);
            if (step > 0)
            {
                const bool beginning = ogg_page_bos (&page) != 0;
                // A new beginning after the first pages with sound starts the next link of a chain.
                if ((beginning && pastHeaders) || ++pages > maxOggSamplePages)
                    break;
                pastHeaders = pastHeaders || !beginning;
                const auto serial = (long) (juce::uint32) ogg_page_serialno (&page);
                if (beginning && vorbisSerial < 0 && page.body_len >= 7 &&
                    std::memcmp (page.body, "\x01vorbis", 7) == 0)
                    vorbisSerial = serial;
                runEnd += step;
                if (serial == vorbisSerial)
                    soundEnd = runEnd;
                continue;
            }
            if (step < 0 || fed >= maxOggSampleBytes)
                break; // bytes that are no page, or the cut-off

            constexpr int block = 1 << 16;
            auto* buffer = ogg_sync_buffer (&sync, block);
            const auto got = buffer != nullptr
                                 ? stream.read (buffer, (int) juce::jmin ((juce::int64) block, maxOggSampleBytes - fed))
                                 : 0;
            if (got <= 0)
                break;
            ogg_sync_wrote (&sync, got);
            fed += got;
        }
        ogg_sync_clear (&sync);
        return soundEnd;
    }

    /** An MP3 stream without the ID3v2 tags in front of it (read by no one here: a tag may take 256 MB)
        and cut after maxMp3SampleBytes. */
    std::unique_ptr<juce::InputStream> mp3WithinBounds (std::unique_ptr<juce::InputStream> stream)
    {
        const auto size = stream->getTotalLength();
        juce::int64 start = 0;
        juce::uint8 b[10];
        for (int tags = 0;
             tags < maxChunksBeforeSound && readAt (*stream, start, b, 10) && std::memcmp (b, "ID3", 3) == 0; ++tags)
            start += id3TagEnd (b);
        if (start >= size)
            return nullptr;
        stream->setPosition (0);
        const auto length = juce::jmin (size - start, maxMp3SampleBytes);
        if (start == 0 && length == size)
            return stream;
        return std::make_unique<juce::SubregionStream> (stream.release(), start, length, true);
    }
} // namespace

std::unique_ptr<juce::InputStream> compressedStreamWithinBounds (std::unique_ptr<juce::InputStream> stream,
                                                                 SampleKind kind)
{
    if (stream == nullptr)
        return stream;
    switch (kind)
    {
        case SampleKind::flac:
            return flacWithinBounds (std::move (stream));
        case SampleKind::mp3:
            return mp3WithinBounds (std::move (stream));
        case SampleKind::ogg:
        {
            stream->setPosition (0);
            const auto length = oggSoundLength (*stream);
            stream->setPosition (0);
            if (length == stream->getTotalLength())
                return stream;
            return std::make_unique<juce::SubregionStream> (stream.release(), 0, length, true);
        }
        case SampleKind::unknown:
        case SampleKind::wav:
        case SampleKind::aiff:
            break;
    }
    return stream;
}

} // namespace tembrel
