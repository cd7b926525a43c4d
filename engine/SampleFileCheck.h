#pragma once

#include "Mpg123AudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tembrel
{
/** What the first bytes of a sample say it is. */
enum class SampleKind
{
    unknown,
    wav,  // "RIFF" or "RF64", then "WAVE"
    aiff, // "FORM", then "AIFF" or "AIFC"
    flac, // "fLaC", possibly after an ID3v2 tag
    ogg,  // "OggS"
    mp3   // an ID3v2 tag or an MPEG audio frame header
};

/** Most channels a WAV or AIFF sample may declare; far beyond any sound made for a groove. */
constexpr int maxSampleChannels = 64;

/** Most bytes of an Ogg file read. 30 seconds of the densest Vorbis the reference encoder writes (white
    noise at quality 10 and 192 kHz, the highest rate it takes) fill 6 to 8 MB in stereo (8.0 MB for noise
    spread evenly over the whole range, by JUCE's writer): this leaves room for sixteen such channels. */
constexpr juce::int64 maxOggSampleBytes = 64 << 20;

/** Most Ogg pages read. libvorbisfile goes through every page several times as it opens a file (for the
    first and the last position of the sound, and for where decoding starts), at a cost per page whatever
    its size: 64 MiB of the smallest pages (27 bytes) would take seconds. A Vorbis packet holds at least 32
    frames (half the shortest block), so 30 seconds at 384 kHz take at most 360,000 packets: a writer that
    gave each packet a page of its own stays within this, and so do the pages that continue packets split
    every 4 KB over the bytes read (16,384 more). */
constexpr juce::int64 maxOggSamplePages = 30 * 384000 / 32 + maxOggSampleBytes / 4096;

/** Most bytes of an MP3 file read after its ID3v2 tags. The densest MPEG audio libmpg123 reads is free
    format Layer I at 48 kHz in frames of its largest size, 3,456 bytes for 384 frames: 432,000 bytes a
    second, 12.96 MB in 30 seconds. The rest is room for the tags and padding between frames. Any longer
    file holds more than 30 seconds in the part read, and is refused as it was before. */
constexpr juce::int64 maxMp3SampleBytes = 16 << 20;

/** The one way from sample bytes that come from outside (files, the page's base64, documents, saved
    state) to JUCE's audio readers. JUCE's readers trust what a file declares: a frame size of 0 divides by
    zero, a frame over 5,760 bytes reads nothing forever, metadata chunks go to its XML parser or are
    copied by their declared length, and a WAV channel mask of more bits than channels makes up channel
    types that do not exist. So the program reads the chunk tables of WAV and AIFF files itself and hands
    JUCE a header it wrote, holding only the sample format and the sound data (metadata chunks, which the
    engine does not use, are left behind), and it tries FLAC, Ogg and MP3 only on bytes that start as
    those formats do. Anything else is refused before a reader sees it. The FLAC, Ogg and MP3 decoders
    search a damaged file to its end for their next frame (libvorbisfile backwards, at a cost that grows
    with the square of the damage), so they see no more of a file than a sample's sound can take: a header
    on gigabytes of anything else is answered in a moment. */
class SampleReaders
{
public:
    SampleReaders() = default;

    /** A reader over the stream, or null when the bytes are of no format read here or declare what cannot
        be vouched for: a frame size of 0, more than maxSampleChannels channels, a bit depth other than 8,
        16, 24 or 32 (floating point at 32 only), a compression, a second format or data chunk, or a chunk
        that runs past the end of the file. */
    std::unique_ptr<juce::AudioFormatReader> readerFor (std::unique_ptr<juce::InputStream> stream);

private:
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    Mpg123AudioFormat mp3;
};

/** The kind named by the first bytes of the stream (which is left at its start). */
SampleKind sampleKindOf (juce::InputStream& stream);

/** For WAV and AIFF bytes: a stream holding a header written here (one format chunk and one data chunk)
    followed by the file's own sound data, read in place from `stream`. Null when the chunk table is
    refused (see SampleReaders::readerFor). */
std::unique_ptr<juce::InputStream> vouchedPcmStream (std::unique_ptr<juce::InputStream> stream, SampleKind kind);

/** For FLAC, Ogg and MP3 bytes: the stream, cut after the most bytes a sample's sound can take. FLAC: its
    metadata blocks, the stream information first, then every sample it declares stored verbatim (a total
    of 0, unknown, is counted by decoding, at most one frame past 30 seconds, and declared in the stream
    information handed on). Ogg: the intact pages it starts with, within maxOggSampleBytes and
    maxOggSamplePages, up to the last page of its Vorbis stream (pages of other streams after it are left
    out). MP3: without the ID3v2 tags in front, maxMp3SampleBytes. Null when the FLAC metadata blocks run
    past the end of the file, or the ID3v2 tags to it. */
std::unique_ptr<juce::InputStream> compressedStreamWithinBounds (std::unique_ptr<juce::InputStream> stream,
                                                                 SampleKind kind);

} // namespace tembrel
