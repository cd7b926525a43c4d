#pragma once

// Sample files that declare what JUCE's readers would trust to their harm (a division by a frame size of
// 0, a loop that reads nothing, metadata chunks handed to the XML parser or copied by a length the file
// does not have, made-up channel types), beside well-made files with odd but harmless chunks. Each is
// either refused with the format message or decoded to the frames it holds.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tembrel::test::hostile
{
inline std::string le16 (std::uint32_t v) { return {(char) v, (char) (v >> 8)}; }
inline std::string le32 (std::uint32_t v) { return le16 (v) + le16 (v >> 16); }
inline std::string be16 (std::uint32_t v) { return {(char) (v >> 8), (char) v}; }
inline std::string be32 (std::uint32_t v) { return be16 (v >> 16) + be16 (v); }

inline std::string fromHex (const char* hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return {static_cast<const char*> (block.getData()), block.getSize()};
}

/** A chunk of a RIFF (little-endian) or AIFF (big-endian) file; `declared` stands in for the body's length
    when given. */
inline std::string chunkOf (const char* id, const std::string& body, bool bigEndian, std::int64_t declared)
{
    const auto length = (std::uint32_t) (declared >= 0 ? declared : (std::int64_t) body.size());
    auto c = std::string (id, 4) + (bigEndian ? be32 (length) : le32 (length)) + body;
    if (body.size() % 2 != 0)
        c += '\0';
    return c;
}

inline std::string riffChunk (const char* id, const std::string& body, std::int64_t declared = -1)
{
    return chunkOf (id, body, false, declared);
}

inline std::string aiffChunk (const char* id, const std::string& body) { return chunkOf (id, body, true, -1); }

inline std::string wavFile (const std::string& chunks, const char* magic = "RIFF")
{
    return std::string (magic, 4) + le32 ((std::uint32_t) chunks.size() + 4) + "WAVE" + chunks;
}

inline std::string fmtBody (std::uint32_t tag, std::uint32_t channels, std::uint32_t bits, std::uint32_t rate = 44100)
{
    const auto frame = channels * bits / 8;
    return le16 (tag) + le16 (channels) + le32 (rate) + le32 (rate * frame) + le16 (frame) + le16 (bits);
}

/** The fmt body of an extensible WAV of 16-bit PCM with the given channel mask. */
inline std::string extensibleFmtBody (std::uint32_t channels, std::uint32_t mask)
{
    return fmtBody (0xfffe, channels, 16) + le16 (22) + le16 (16) + le32 (mask) +
           fromHex ("0100000000001000800000aa00389b71");
}

/** `frames` frames of 16-bit samples, every channel of frame i holding i * 100. */
inline std::string pcm16 (int frames, int channels, bool bigEndian = false)
{
    std::string data;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data += bigEndian ? be16 ((std::uint32_t) (i * 100)) : le16 ((std::uint32_t) (i * 100));
    return data;
}

inline std::string wav16 (int frames, int channels, const std::string& extraChunks = {})
{
    return wavFile (riffChunk ("fmt ", fmtBody (1, (std::uint32_t) channels, 16)) + extraChunks +
                    riffChunk ("data", pcm16 (frames, channels)));
}

/** An AIFF (or AIFC, with a compression type) at 44.1 kHz. */
inline std::string aiffFile (std::uint32_t channels, std::uint32_t frames, std::uint32_t bits, const std::string& sound,
                             const char* compression = nullptr, std::uint32_t ssndOffset = 0)
{
    auto comm = be16 (channels) + be32 (frames) + be16 (bits) + fromHex ("400eac44000000000000");
    if (compression != nullptr)
        comm += std::string (compression, 4) + '\0' + '\0';
    const auto chunks = aiffChunk ("COMM", comm) +
                        aiffChunk ("SSND", be32 (ssndOffset) + be32 (0) + std::string (ssndOffset, '\0') + sound);
    return "FORM" + be32 ((std::uint32_t) chunks.size() + 4) + (compression != nullptr ? "AIFC" : "AIFF") + chunks;
}

/** "fLaC" and a stream information block (the only metadata block) declaring `frames` frames; no frames
    follow. */
inline std::string flacHeader (std::uint32_t rate, std::uint32_t channels, std::uint32_t bits, std::uint64_t frames)
{
    const auto packed = ((std::uint64_t) rate << 44) | ((std::uint64_t) (channels - 1) << 41) |
                        ((std::uint64_t) (bits - 1) << 36) | frames;
    const auto info = be16 (4096) + be16 (4096) + std::string (6, '\0') + be32 ((std::uint32_t) (packed >> 32)) +
                      be32 ((std::uint32_t) packed) + std::string (16, '\0');
    return "fLaC" + std::string ("\x80\0\0\x22", 4) + info;
}

struct Case
{
    const char* name;
    std::string bytes;
    int frames; // decoded frames, or -1: refused with the format message
};

inline std::vector<Case> sampleCases()
{
    const auto nested = [] (int levels)
    {
        return juce::String::repeatedString ("<a>", levels).toStdString() +
               juce::String::repeatedString ("</a>", levels).toStdString();
    };
    std::string bigPayload (70000, 'x');

    return {
        // Frame size 0: JUCE divided by it.
        {"aiff-two-channels-of-one-bit",
         fromHex ("464f524d0000001e41494646434f4d4d000000120002000000640001400eac44000000000000"), -1},
        {"aiff-one-channel-of-four-bits", aiffFile (1, 4, 4, std::string (4, '\0')), -1},
        {"wav-no-channels", wavFile (riffChunk ("fmt ", fmtBody (1, 0, 16)) + riffChunk ("data", pcm16 (4, 1))), -1},
        {"aiff-no-channels", aiffFile (0, 4, 16, pcm16 (4, 1)), -1},
        // Frames over 5,760 bytes: JUCE read nothing, for ever.
        {"aiff-2881-channels", fromHex ("464f524d0000001e41494646434f4d4d000000120b41000000020010400eac44000000000000"),
         -1},
        {"wav-2881-channels",
         fromHex ("524946462400000057415645666d7420100000000100410b44ac00008852250f8216100064617461042d0000"), -1},
        {"wav-65-channels", wav16 (4, 65), -1},
        {"wav-64-channels", wav16 (4, 64), 4},
        // Bit depths JUCE reads as nothing at all.
        {"wav-12-bit", wavFile (riffChunk ("fmt ", fmtBody (1, 1, 12)) + riffChunk ("data", std::string (12, '\0'))),
         -1},
        {"wav-64-bit-float",
         wavFile (riffChunk ("fmt ", fmtBody (3, 1, 64)) + riffChunk ("data", std::string (64, '\0'))), -1},
        {"wav-8-bit-float", wavFile (riffChunk ("fmt ", fmtBody (3, 1, 8)) + riffChunk ("data", std::string (8, '\0'))),
         -1},
        {"wav-a-law", wavFile (riffChunk ("fmt ", fmtBody (6, 1, 8)) + riffChunk ("data", std::string (8, '\0'))), -1},
        {"aiff-24-bit-float", aiffFile (1, 4, 24, std::string (12, '\0'), "fl32"), -1},
        {"aifc-compressed", aiffFile (1, 4, 16, pcm16 (4, 1), "ima4"), -1},
        // Metadata chunks went to JUCE's XML parser, or were copied by their declared length.
        {"wav-ixml-50000-levels", wav16 (10, 1, riffChunk ("iXML", "<BWFXML>" + nested (50000) + "</BWFXML>")), 10},
        {"wav-ixml-instruction-before-text", wav16 (10, 2, riffChunk ("iXML", "<a><?p?>x</a>")), 10},
        {"wav-axml-invalid-utf8", wav16 (10, 1, riffChunk ("axml", "<a>\xdb\xdb\xdb</a>")), 10},
        {"wav-big-unknown-chunk", wav16 (10, 1, riffChunk ("junk", bigPayload)), 10},
        {"wav-smpl-8-mib-declared", wav16 (10, 1, riffChunk ("smpl", std::string (36, '\0'), 8 << 20)), -1},
        {"wav-smpl-2-gib-declared", wav16 (10, 1, riffChunk ("smpl", std::string (36, '\0'), 0x7fffffff)), -1},
        {"wav-smpl-after-the-sound",
         wavFile (riffChunk ("fmt ", fmtBody (1, 1, 16)) + riffChunk ("data", pcm16 (10, 1)) +
                  riffChunk ("smpl", std::string (36, '\0'), 0x7fffffff)),
         10},
        // Lengths beyond the file: a recording cut short, or written to a pipe, holds the sound up to the
        // file's end; any other chunk past the end refuses the file.
        {"wav-data-past-the-end",
         wavFile (riffChunk ("fmt ", fmtBody (1, 1, 16)) + riffChunk ("data", pcm16 (4, 1), 4000)), 4},
        {"wav-data-written-to-a-pipe",
         "RIFF" + le32 (0x7ffff024) + "WAVE" + riffChunk ("fmt ", fmtBody (1, 2, 16)) +
             riffChunk ("data", pcm16 (6, 2) + std::string (1, '\0'), 0x7ffff000),
         6},
        // Writers that cannot go back leave the RIFF size 0, and the data size 0 or right.
        {"wav-riff-and-data-sizes-0",
         "RIFF" + le32 (0) + "WAVE" + riffChunk ("fmt ", fmtBody (1, 2, 16)) + riffChunk ("data", pcm16 (6, 2), 0), 6},
        {"wav-riff-size-0",
         "RIFF" + le32 (0) + "WAVE" + riffChunk ("fmt ", fmtBody (1, 2, 16)) + riffChunk ("data", pcm16 (6, 2)) +
             riffChunk ("LIST", "INFO"),
         6},
        // A chunk of odd length is followed by a pad byte, which some writers leave out.
        {"wav-odd-chunk-without-pad",
         wavFile (riffChunk ("fmt ", fmtBody (1, 1, 16)) + "LIST" + le32 (5) + "INFOx" +
                  riffChunk ("data", pcm16 (7, 1))),
         7},
        {"wav-odd-chunk-with-pad",
         wavFile (riffChunk ("fmt ", fmtBody (1, 1, 16)) + riffChunk ("LIST", "INFOx") +
                  riffChunk ("data", pcm16 (7, 1))),
         7},
        // Without the pad, the padded place reads the next name's last letters and its size's low byte: for
        // 8,000 bytes of sound "ata@", then a size of 31 that fits the file, so both places could parse.
        {"wav-odd-chunk-without-pad-before-8000-bytes-of-sound",
         wavFile (riffChunk ("fmt ", fmtBody (1, 16, 16)) + "LIST" + le32 (5) + "INFOx" +
                  riffChunk ("data", pcm16 (250, 16))),
         250},
        {"wav-odd-chunk-without-pad-before-an-unknown-chunk",
         wavFile (riffChunk ("fmt ", fmtBody (1, 1, 16)) + "LIST" + le32 (5) + "INFOx" +
                  riffChunk ("abcd", std::string (0x142, 'x')) + riffChunk ("data", pcm16 (7, 1))),
         7},
        {"wav-odd-chunk-with-printable-pad",
         wavFile (riffChunk ("fmt ", fmtBody (1, 1, 16)) + "LIST" + le32 (5) + "INFOx " +
                  riffChunk ("data", pcm16 (7, 1)) + riffChunk ("abcd", std::string (4000, '\0'))),
         7},
        {"aiff-odd-chunk-without-pad",
         "FORM" + be32 (4 + 26 + 13 + 8 + 22) + "AIFF" +
             aiffChunk ("COMM", be16 (1) + be32 (7) + be16 (16) + fromHex ("400eac44000000000000")) + "NAME" +
             be32 (5) + "drums" + aiffChunk ("SSND", be32 (0) + be32 (0) + pcm16 (7, 1, true)),
         7},
        {"wav-format-past-the-end",
         wavFile (riffChunk ("data", pcm16 (4, 1)) + riffChunk ("fmt ", fmtBody (1, 1, 16), 400)), -1},
        {"aiff-sound-offset-past-the-chunk",
         "FORM" + be32 (4 + 26 + 24) + "AIFF" +
             aiffChunk ("COMM", be16 (1) + be32 (4) + be16 (16) + fromHex ("400eac44000000000000")) +
             aiffChunk ("SSND", be32 (100) + be32 (0) + pcm16 (4, 1)),
         -1},
        {"aiff-sound-offset-within-the-chunk", aiffFile (1, 4, 16, pcm16 (4, 1, true), nullptr, 6), 4},
        {"wav-without-data", wavFile (riffChunk ("fmt ", fmtBody (1, 1, 16))), -1},
        {"wav-two-format-chunks",
         wavFile (riffChunk ("fmt ", fmtBody (1, 1, 16)) + riffChunk ("fmt ", fmtBody (1, 2, 16)) +
                  riffChunk ("data", pcm16 (4, 1))),
         -1},
        // Extensible WAVs: the channel mask named channel types that do not exist.
        {"wav-extensible-482-channels",
         wavFile (riffChunk ("fmt ", extensibleFmtBody (482, 0xffffffff)) + riffChunk ("data", pcm16 (2, 482))), -1},
        {"wav-extensible-mask-of-32-bits",
         wavFile (riffChunk ("fmt ", extensibleFmtBody (2, 0xffffffff)) + riffChunk ("data", pcm16 (6, 2))), 6},
        {"wav-extensible-mask-of-no-bits",
         wavFile (riffChunk ("fmt ", extensibleFmtBody (40, 0)) + riffChunk ("data", pcm16 (3, 40))), 3},
        // Well-made oddities still decode.
        {"wav-data-before-format", wavFile (riffChunk ("data", pcm16 (5, 1)) + riffChunk ("fmt ", fmtBody (1, 1, 16))),
         5},
        {"aifc-little-endian", aiffFile (2, 7, 16, pcm16 (7, 2), "sowt"), 7},
        {"aiff-frames-beyond-the-sound", aiffFile (1, 1000000, 16, pcm16 (9, 1, true)), 9},
        // Headers of no format read here, whatever follows.
        {"rifx", wavFile (riffChunk ("fmt ", fmtBody (1, 1, 16)) + riffChunk ("data", pcm16 (4, 1)), "RIFX"), -1},
        {"form-of-another-kind", "FORM" + be32 (4) + "8SVX", -1},
        {"text", "just some text, not a sound at all", -1},
        {"zeros", std::string (100000, '\0'), -1},
        {"flac-magic-then-zeros", "fLaC" + std::string (100000, '\0'), -1},
        {"ogg-magic-then-zeros", "OggS" + std::string (100000, '\0'), -1},
        {"id3-tag-then-zeros", "ID3\x03" + std::string (6, '\0') + std::string (100000, '\0'), -1},
    };
}

} // namespace tembrel::test::hostile
