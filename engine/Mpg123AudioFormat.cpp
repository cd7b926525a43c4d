/*
 * Decodes MP3 data for JUCE through libmpg123. The decoder pulls bytes from the reader's JUCE
 * input stream through two callbacks. open() fixes one output format and scans the whole stream
 * for its exact sample count. readSamples() decodes blocks into a byte buffer and deinterleaves
 * them into float channels, keeping its own decode position so that sequential reads need no seek.
 * createReaderFor() hands a reader out only when open() succeeds; otherwise it detaches the
 * stream, so whether the stream is deleted follows the caller's flag.
 */
#include "Mpg123AudioFormat.h"

#include <mpg123.h>

#include <climits>
#include <cstdio>
#include <vector>

namespace tembrel
{
namespace
{
    // libmpg123 reads through these, with the JUCE stream as its handle.
    mpg123_ssize_t readFromStream (void* handle, void* buffer, size_t bytes)
    {
        auto* stream = static_cast<juce::InputStream*> (handle);
        // libmpg123 may ask for more bytes than an int can hold, so the request is capped at
        // INT_MAX for InputStream::read, and the count that read returns goes back unchanged.
        return stream->read (buffer, (int) juce::jmin (bytes, (size_t) INT_MAX));
    }

    off_t seekInStream (void* handle, off_t offset, int whence)
    {
        auto* stream = static_cast<juce::InputStream*> (handle);
        juce::int64 base = 0;
        // The offset is taken from 0, from the current position or from the total length, as in
        // fseek.
        if (whence == SEEK_CUR)
            base = stream->getPosition();
        else if (whence == SEEK_END)
        {
            base = stream->getTotalLength();
            // A stream that reports a negative length cannot be seeked from its end.
            if (base < 0)
                return -1;
        }
        else if (whence != SEEK_SET)
            return -1;

        const auto target = base + (juce::int64) offset;
        // A negative target or a refused setPosition returns -1, a failed seek; on success the
        // position the stream now reports is returned, e.g. base 1000 with offset -200 gives 800.
        if (target < 0 || !stream->setPosition (target))
            return -1;
        return (off_t) stream->getPosition();
    }

    class Mpg123Reader final : public juce::AudioFormatReader
    {
    public:
        explicit Mpg123Reader (juce::InputStream* stream) : juce::AudioFormatReader (stream, "MP3 file") {}

        ~Mpg123Reader() override
        {
            // The decoder is null when mpg123_new failed; the base destructor then deals with
            // `input`.
            if (decoder != nullptr)
                mpg123_delete (decoder);
        }

        /** Opens the stream, fixes the output format to the first frame's, and scans every frame for the
            exact length. False when the stream holds no decodable MPEG audio. */
        bool open()
        {
            int error = MPG123_OK;
            decoder = mpg123_new (nullptr, &error);
            if (decoder == nullptr)
                return false;

            // An ID3v2 tag between frames is stepped over, not read into memory (a tag may declare 256 MB).
            mpg123_param (decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
            // Float output is tried first; allowEveryRate clears the accepted formats each time,
            // so when float is refused the 16-bit attempt starts from nothing.
            if (!allowEveryRate (MPG123_ENC_FLOAT_32) && !allowEveryRate (MPG123_ENC_SIGNED_16))
                return false;

            // The callbacks get `input`, the stream given to the base constructor, as their
            // handle; no cleanup callback is passed, so the reader keeps ownership of the stream.
            if (mpg123_replace_reader_handle (decoder, readFromStream, seekInStream, nullptr) != MPG123_OK ||
                mpg123_open_handle (decoder, input) != MPG123_OK)
                return false;

            long rate = 0;
            int channels = 0, encoding = 0;
            // Only mono or stereo with a positive rate is accepted.
            if (mpg123_getformat (decoder, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
                (channels != 1 && channels != 2))
                return false;

            // Later frames of another rate or channel count are converted to the first one's.
            mpg123_format_none (decoder);
            if (mpg123_format (decoder, rate, channels, encoding) != MPG123_OK)
                return false;

            // Scanning walks every frame so that mpg123_length gives the exact sample count; the
            // seek back to 0 lines the decoder up with position = 0.
            if (mpg123_scan (decoder) != MPG123_OK)
                return false;
            const auto length = mpg123_length (decoder);
            if (length < 0 || mpg123_seek (decoder, 0, SEEK_SET) < 0)
                return false;

            floatOutput = encoding == MPG123_ENC_FLOAT_32;
            sampleRate = (double) rate;
            numChannels = (unsigned int) channels;
            lengthInSamples = (juce::int64) length;
            bitsPerSample = floatOutput ? 32 : 16;
            // Samples always reach callers as floats, because copyChannel converts 16-bit output;
            // bitsPerSample only records what was decoded.
            usesFloatingPointData = true;
            return true;
        }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            // JUCE's helper zeros the part of the request past lengthInSamples and shortens
            // numSamples to match, e.g. 1000 samples from sample 9500 of a 10000-sample file leave
            // 500.
            clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                               startSampleInFile, numSamples, lengthInSamples);
            if (numSamples <= 0)
                return true;

            if (startSampleInFile != position)
            {
                if (mpg123_seek (decoder, (off_t) startSampleInFile, SEEK_SET) < 0)
                    return false;
                position = startSampleInFile;
            }

            const auto channels = (int) numChannels;
            // Bytes per interleaved frame: stereo float is 2 * 4 = 8, so the block holds 4096 * 8
            // = 32768 bytes.
            const size_t frameBytes = (size_t) channels * (floatOutput ? sizeof (float) : sizeof (short));
            constexpr int blockFrames = 4096;
            block.resize ((size_t) blockFrames * frameBytes);

            for (int emptyReads = 0; numSamples > 0;)
            {
                size_t done = 0;
                const int wanted = juce::jmin (numSamples, blockFrames);
                const int result = mpg123_read (decoder, block.data(), (size_t) wanted * frameBytes, &done);
                // `done` counts bytes; it is turned into whole frames and never exceeds what was
                // asked.
                const int frames = juce::jmin (wanted, (int) (done / frameBytes));

                // Null destination pointers are skipped, and the int buffers are written as floats
                // because the reader declares floating-point data.
                for (int c = 0; c < numDestChannels && c < channels; ++c)
                    if (auto* dest = reinterpret_cast<float*> (destChannels[c]))
                        copyChannel (dest + startOffsetInDestBuffer, c, frames);

                position += frames;
                startOffsetInDestBuffer += frames;
                numSamples -= frames;

                if (result == MPG123_DONE)
                    break; // the scanned length and the decoded one agree; any rest stays silent
                // MPG123_NEW_FORMAT keeps decoding, since open() fixed the output format; any
                // other error fails the read.
                if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                    return false;
                // emptyReads is never reset inside the call, so the 65th read that yields no
                // frames ends the call with failure instead of looping.
                if (frames == 0 && ++emptyReads > 64)
                    return false;
            }

            // Whatever stayed undecoded after MPG123_DONE is zeroed, so the rest of each non-null
            // channel is silence.
            for (int c = 0; c < numDestChannels; ++c)
                if (destChannels[c] != nullptr && numSamples > 0)
                    juce::zeromem (reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer,
                                   (size_t) numSamples * sizeof (float));
            return true;
        }

    private:
        mpg123_handle* decoder = nullptr;
        bool floatOutput = true;
        juce::int64 position = 0;
        std::vector<char> block;

        // Clears the accepted formats, then allows every rate libmpg123 lists, in mono and stereo,
        // for one encoding; false when any rate is refused or the list is empty.
        bool allowEveryRate (int encoding)
        {
            mpg123_format_none (decoder);
            const long* rates = nullptr;
            size_t count = 0;
            mpg123_rates (&rates, &count);
            for (size_t i = 0; i < count; ++i)
                if (mpg123_format (decoder, rates[i], MPG123_MONO | MPG123_STEREO, encoding) != MPG123_OK)
                    return false;
            return count > 0;
        }

        // Takes one channel out of the interleaved block; 16-bit values are divided by 32768, so
        // -32768 becomes -1.0 and 16384 becomes 0.5.
        void copyChannel (float* dest, int channel, int frames) const
        {
            const auto channels = (int) numChannels;
            if (floatOutput)
            {
                const auto* source = reinterpret_cast<const float*> (block.data());
                for (int i = 0; i < frames; ++i)
                    dest[i] = source[i * channels + channel];
            }
            else
            {
                const auto* source = reinterpret_cast<const short*> (block.data());
                for (int i = 0; i < frames; ++i)
                    dest[i] = (float) source[i * channels + channel] / 32768.0f;
            }
        }
    };
} // namespace

Mpg123AudioFormat::Mpg123AudioFormat() : juce::AudioFormat ("MP3 file", ".mp3") {}

juce::Array<int> Mpg123AudioFormat::getPossibleSampleRates()
{
    return {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
}

juce::Array<int> Mpg123AudioFormat::getPossibleBitDepths() { return {}; }

juce::AudioFormatReader* Mpg123AudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                             bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<Mpg123Reader> (sourceStream);
    if (reader->open())
        return reader.release();

    // The reader owns its stream only once it is handed out.
    reader->input = nullptr;
    // With `input` cleared, destroying the reader frees only the decoder, and the stream is
    // deleted below only when the caller asked.
    reader.reset();
    if (deleteStreamIfOpeningFails)
        delete sourceStream;
    return nullptr;
}

} // namespace tembrel
