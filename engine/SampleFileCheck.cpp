#include "SampleFileCheck.h"

#include "SampleBytes.h"

#include <cstring>
#include <limits>

namespace tembrel
{
namespace
{
    using namespace samplebytes;

    void putLe16 (juce::uint8* b, juce::uint32 v) noexcept
    {
        b[0] = (juce::uint8) v;
        b[1] = (juce::uint8) (v >> 8);
    }
    void putLe32 (juce::uint8* b, juce::uint32 v) noexcept
    {
        putLe16 (b, v);
        putLe16 (b + 2, v >> 16);
    }
    void putBe16 (juce::uint8* b, juce::uint32 v) noexcept
    {
        b[0] = (juce::uint8) (v >> 8);
        b[1] = (juce::uint8) v;
    }
    void putBe32 (juce::uint8* b, juce::uint32 v) noexcept
    {
        putBe16 (b, v >> 16);
        putBe16 (b + 2, v);
    }

    /** What a chunk table says about the sound: where its data lies and how to read it. */
    struct PcmLayout
    {
        int channels = 0;
        int bits = 0;
        bool floatingPoint = false;
        bool littleEndian = true;
        juce::uint8 aiffRate[10]{}; // the AIFF rate as written (JUCE reads it)
        juce::uint32 wavRate = 0;
        juce::int64 declaredFrames = -1; // AIFF only
        bool formatRead = false;         // the format (WAV) or common (AIFF) chunk
        juce::int64 soundStart = -1;
        juce::int64 soundLength = 0;
    };

    bool bitDepthReadable (const PcmLayout& layout) noexcept
    {
        if (layout.floatingPoint)
            return layout.bits == 32;
        return layout.bits == 8 || layout.bits == 16 || layout.bits == 24 || layout.bits == 32;
    }

    /** The part of the sound data the reader will be given: whole frames, no more than any sample holds. */
    juce::int64 framesToRead (const PcmLayout& layout) noexcept
    {
        const auto frameBytes = (juce::int64) (layout.channels * layout.bits / 8);
        auto frames = juce::jmin (layout.soundLength / frameBytes, framesBeyondAnySample);
        if (layout.declaredFrames >= 0)
            frames = juce::jmin (frames, layout.declaredFrames);
        return frames;
    }

    bool readWavFormat (juce::InputStream& stream, juce::int64 body, juce::uint32 length, PcmLayout& layout)
    {
        juce::uint8 f[40]{};
        if (length < 16 || !readAt (stream, body, f, (int) juce::jmin (length, (juce::uint32) sizeof (f))))
            return false;

        auto tag = le16 (f);
        if (tag == 0xfffe) // extensible: the sub-format names the sample type; the channel mask is left behind
        {
            static const juce::uint8 standardTail[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                       0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
            static const juce::uint8 ambisonicPcm[] = {0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11,
                                                       0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00};
            if (length < 40)
                return false;
            if (std::memcmp (f + 24, ambisonicPcm, sizeof (ambisonicPcm)) == 0)
                tag = 1;
            else if (std::memcmp (f + 26, standardTail, sizeof (standardTail)) == 0)
                tag = le16 (f + 24);
            else
                return false;
        }
        if (tag != 1 && tag != 3)
            return false;

        layout.floatingPoint = tag == 3;
        layout.channels = (int) le16 (f + 2);
        layout.wavRate = le32 (f + 4);
        layout.bits = (int) le16 (f + 14);
        return true;
    }

    /** Whether four bytes can name a chunk: printable ASCII, as every chunk name is. */
    bool plausibleChunkName (Bytes id) noexcept
    {
        for (int i = 0; i < 4; ++i)
            if (id[i] < 0x20 || id[i] > 0x7e)
                return false;
        return true;
    }

    /** Whether four bytes name a chunk that WAV or AIFF files are known to carry. */
    bool knownChunkName (Bytes id) noexcept
    {
        static const char* const names[] = {"fmt ", "data", "fact", "LIST", "JUNK", "junk", "PAD ", "bext", "cue ",
                                            "smpl", "inst", "acid", "trkn", "iXML", "axml", "cart", "ds64", "id3 ",
                                            "ID3 ", "COMM", "SSND", "MARK", "INST", "COMT", "NAME", "AUTH", "(c) ",
                                            "ANNO", "APPL", "MIDI", "AESD", "FVER", "CHAN", "FLLR"};
        for (const auto* name : names)
            if (named (id, name))
                return true;
        return false;
    }

    /** How well a chunk header fits at `position`: 0 none (no name there, or a body that runs past the end
        of the file, which only the sound chunk may), 1 a name, 2 a name that files are known to carry. */
    int chunkHeaderFit (juce::InputStream& stream, juce::int64 position, bool bigEndian, const char* soundId)
    {
        juce::uint8 header[8];
        if (!readAt (stream, position, header, 8) || !plausibleChunkName (header))
            return 0;
        const auto length = (juce::int64) (bigEndian ? be32 (header + 4) : le32 (header + 4));
        if (!named (header, soundId) && position + 8 + length > stream.getTotalLength())
            return 0;
        return knownChunkName (header) ? 2 : 1;
    }

    /** Where the chunk after one whose body ends at `bodyEnd` starts. A chunk of odd length is followed by
        a pad byte, which some writers leave out: then the next chunk starts at once. The padded place is
        taken unless a chunk header fits the unpadded one better. The name alone cannot tell them apart: the
        padded place reads the last three letters of the next name and the first byte of its size, which
        in a WAV file is printable for about a third of all sizes. */
    juce::int64 nextChunkStart (juce::InputStream& stream, juce::int64 bodyEnd, juce::int64 length, bool bigEndian,
                                const char* soundId)
    {
        if ((length & 1) == 0)
            return bodyEnd;
        const auto unpadded = chunkHeaderFit (stream, bodyEnd, bigEndian, soundId);
        return unpadded > chunkHeaderFit (stream, bodyEnd + 1, bigEndian, soundId) ? bodyEnd : bodyEnd + 1;
    }

    /** How a chunk table may leave the sound's length open. */
    struct OpenSoundLength
    {
        juce::int64 rf64 = -1;  // an RF64 file: the length its ds64 chunk gives for a data chunk of 0xffffffff
        bool zeroToEnd = false; // a RIFF size of 0: a data chunk of 0 bytes runs to the file's end
    };

    /** The chunks of a RIFF or AIFF file from `position` up to `end`, in order, until the format and the
        sound data have both turned up. Every chunk must lie within the file, but for the sound chunk
        (`soundId`): a recording cut short, or one written to a pipe (sox and espeak-ng declare 0x7ffff000
        bytes there, other writers leave the lengths 0), holds the sound up to the file's end. `readChunk`
        (id, where its body starts, its length) reads the chunks it knows into the layout and returns false
        to refuse. */
    template <typename ChunkReader>
    bool walkChunks (juce::InputStream& stream, juce::int64 position, juce::int64 end, bool bigEndian,
                     const char* soundId, OpenSoundLength open, PcmLayout& layout, ChunkReader&& readChunk)
    {
        const auto size = stream.getTotalLength();
        for (int chunks = 0; position + 8 <= end; ++chunks)
        {
            juce::uint8 chunk[8];
            if (chunks >= maxChunksBeforeSound || !readAt (stream, position, chunk, 8))
                return false;

            auto length = (juce::int64) (bigEndian ? be32 (chunk + 4) : le32 (chunk + 4));
            const auto body = position + 8;
            if (named (chunk, soundId))
            {
                if (open.rf64 >= 0 && length == 0xffffffff)
                    length = open.rf64; // RF64 keeps the length in its ds64 chunk
                if (body + length > size || (open.zeroToEnd && length == 0))
                    length = size - body;
            }
            if (body + length > size || !readChunk (chunk, body, length))
                return false;

            if (layout.formatRead && layout.soundStart >= 0)
                return true;
            position = nextChunkStart (stream, body + length, length, bigEndian, soundId);
        }
        return false;
    }

    bool readWavLayout (juce::InputStream& stream, Bytes head, PcmLayout& layout)
    {
        const auto size = stream.getTotalLength();
        const auto riffSize = le32 (head + 4);
        auto end = juce::jmin (size, 8 + (juce::int64) riffSize);
        juce::int64 position = 12;
        OpenSoundLength open;
        if (riffSize == 0)
        {
            // A writer that could not go back (a stream) left the sizes 0: the chunks run to the file's end.
            end = size;
            open.zeroToEnd = true;
        }
        if (named (head, "RF64"))
        {
            juce::uint8 ds64[8 + 28];
            if (!readAt (stream, 12, ds64, (int) sizeof (ds64)) || !named (ds64, "ds64") || le32 (ds64 + 4) < 28)
                return false;
            open.rf64 = (juce::int64) juce::jmin (le64 (ds64 + 16), (juce::uint64) size);
            position = 12 + 8 + (juce::int64) le32 (ds64 + 4);
            position += position & 1;
            end = size;
        }

        return walkChunks (stream, position, end, false, "data", open, layout,
                           [&] (Bytes id, juce::int64 body, juce::int64 length)
                           {
                               if (named (id, "fmt "))
                               {
                                   if (layout.formatRead ||
                                       !readWavFormat (stream, body, (juce::uint32) length, layout))
                                       return false;
                                   layout.formatRead = true;
                               }
                               else if (named (id, "data"))
                               {
                                   if (layout.soundStart >= 0)
                                       return false;
                                   layout.soundStart = body;
                                   layout.soundLength = length;
                               }
                               return true;
                           });
    }

    bool readAiffLayout (juce::InputStream& stream, Bytes head, PcmLayout& layout)
    {
        const auto size = stream.getTotalLength();
        const bool compressedForm = named (head + 8, "AIFC");
        const auto end = juce::jmin (size, 8 + (juce::int64) be32 (head + 4));
        return walkChunks (stream, 12, end, true, "SSND", {}, layout,
                           [&] (Bytes id, juce::int64 body, juce::int64 length)
                           {
                               if (named (id, "COMM"))
                               {
                                   juce::uint8 c[22];
                                   const int needed = compressedForm ? 22 : 18;
                                   if (layout.formatRead || length < needed || !readAt (stream, body, c, needed))
                                       return false;
                                   layout.formatRead = true;
                                   layout.channels = (int) be16 (c);
                                   layout.declaredFrames = be32 (c + 2);
                                   layout.bits = (int) be16 (c + 6);
                                   std::memcpy (layout.aiffRate, c + 8, 10);
                                   layout.littleEndian = false;
                                   if (compressedForm)
                                   {
                                       if (named (c + 18, "sowt"))
                                           layout.littleEndian = true;
                                       else if (named (c + 18, "fl32") || named (c + 18, "FL32"))
                                           layout.floatingPoint = true;
                                       else if (!named (c + 18, "NONE") && !named (c + 18, "twos"))
                                           return false;
                                   }
                               }
                               else if (named (id, "SSND"))
                               {
                                   juce::uint8 sound[8];
                                   if (layout.soundStart >= 0 || length < 8 || !readAt (stream, body, sound, 8))
                                       return false;
                                   const auto offset = (juce::int64) be32 (sound);
                                   if (offset > length - 8)
                                       return false;
                                   layout.soundStart = body + 8 + offset;
                                   layout.soundLength = length - 8 - offset;
                               }
                               return true;
                           });
    }

    juce::MemoryBlock wavHeader (const PcmLayout& layout, juce::uint32 soundBytes)
    {
        const auto frameBytes = (juce::uint32) (layout.channels * layout.bits / 8);
        juce::MemoryBlock header (44, true);
        auto* h = static_cast<juce::uint8*> (header.getData());
        std::memcpy (h, "RIFF", 4);
        putLe32 (h + 4, 36 + soundBytes);
        std::memcpy (h + 8, "WAVEfmt ", 8);
        putLe32 (h + 16, 16);
        putLe16 (h + 20, layout.floatingPoint ? 3 : 1);
        putLe16 (h + 22, (juce::uint32) layout.channels);
        putLe32 (h + 24, layout.wavRate);
        putLe32 (h + 28, layout.wavRate * frameBytes);
        putLe16 (h + 32, frameBytes);
        putLe16 (h + 34, (juce::uint32) layout.bits);
        std::memcpy (h + 36, "data", 4);
        putLe32 (h + 40, soundBytes);
        return header;
    }

    juce::MemoryBlock aiffHeader (const PcmLayout& layout, juce::uint32 frames, juce::uint32 soundBytes)
    {
        juce::MemoryBlock header (58, true);
        auto* h = static_cast<juce::uint8*> (header.getData());
        std::memcpy (h, "FORM", 4);
        putBe32 (h + 4, 50 + soundBytes);
        std::memcpy (h + 8, "AIFCCOMM", 8);
        putBe32 (h + 16, 22);
        putBe16 (h + 20, (juce::uint32) layout.channels);
        putBe32 (h + 22, frames);
        putBe16 (h + 26, (juce::uint32) layout.bits);
        std::memcpy (h + 28, layout.aiffRate, 10);
        std::memcpy (h + 38, layout.floatingPoint ? "fl32" : (layout.littleEndian ? "sowt" : "NONE"), 4);
        std::memcpy (h + 42, "SSND", 4);
        putBe32 (h + 46, 8 + soundBytes);
        // offset and block size stay 0
        return header;
    }
} // namespace

SampleKind sampleKindOf (juce::InputStream& stream)
{
    juce::uint8 b[12]{};
    const auto got = stream.setPosition (0) ? stream.read (b, (int) sizeof (b)) : 0;
    stream.setPosition (0);
    if (got < 4)
        return SampleKind::unknown;

    if (got >= 12 && (named (b, "RIFF") || named (b, "RF64")) && named (b + 8, "WAVE"))
        return SampleKind::wav;
    if (got >= 12 && named (b, "FORM") && (named (b + 8, "AIFF") || named (b + 8, "AIFC")))
        return SampleKind::aiff;
    if (named (b, "fLaC"))
        return SampleKind::flac;
    if (named (b, "OggS"))
        return SampleKind::ogg;

    if (got >= 10 && std::memcmp (b, "ID3", 3) == 0)
    {
        // An ID3v2 tag opens MP3 files, and now and then FLAC files: what follows the tag decides.
        juce::uint8 next[4]{};
        const bool flac = readAt (stream, id3TagEnd (b), next, 4) && named (next, "fLaC");
        stream.setPosition (0);
        return flac ? SampleKind::flac : SampleKind::mp3;
    }

    // An MPEG audio frame header: 11 sync bits, a version and a layer that are not reserved.
    if (b[0] == 0xff && (b[1] & 0xe0) == 0xe0 && (b[1] & 0x18) != 0x08 && (b[1] & 0x06) != 0)
        return SampleKind::mp3;
    return SampleKind::unknown;
}

std::unique_ptr<juce::InputStream> vouchedPcmStream (std::unique_ptr<juce::InputStream> stream, SampleKind kind)
{
    if (stream == nullptr || (kind != SampleKind::wav && kind != SampleKind::aiff))
        return nullptr;

    PcmLayout layout;
    const bool wav = kind == SampleKind::wav;
    juce::uint8 head[12];
    if (!readAt (*stream, 0, head, 12) ||
        !(wav ? readWavLayout (*stream, head, layout) : readAiffLayout (*stream, head, layout)))
        return nullptr;
    if (layout.channels < 1 || layout.channels > maxSampleChannels || !bitDepthReadable (layout))
        return nullptr;

    const auto frames = framesToRead (layout);
    const auto soundBytes = frames * (layout.channels * layout.bits / 8);
    // The largest sound passed on (about 2.9 GB) still fits the WAV header's 32 bits; JUCE reads the AIFF
    // lengths as signed numbers.
    if (!wav && soundBytes > std::numeric_limits<juce::int32>::max() - 64)
        return nullptr;

    auto header = wav ? wavHeader (layout, (juce::uint32) soundBytes)
                      : aiffHeader (layout, (juce::uint32) frames, (juce::uint32) soundBytes);
    return std::make_unique<HeaderViewStream> (std::move (header), std::move (stream), layout.soundStart, soundBytes);
}

std::unique_ptr<juce::AudioFormatReader> SampleReaders::readerFor (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return nullptr;

    const auto kind = sampleKindOf (*stream);
    if (kind == SampleKind::wav || kind == SampleKind::aiff)
        stream = vouchedPcmStream (std::move (stream), kind);
    else if (kind == SampleKind::flac || kind == SampleKind::ogg || kind == SampleKind::mp3)
        stream = compressedStreamWithinBounds (std::move (stream), kind);

    juce::AudioFormat* const formats[] = {nullptr, &wav, &aiff, &flac, &ogg, &mp3}; // in SampleKind's order
    auto* format = formats[(size_t) kind];
    if (stream == nullptr || format == nullptr)
        return nullptr;
    return std::unique_ptr<juce::AudioFormatReader> (format->createReaderFor (stream.release(), true));
}

} // namespace tembrel
