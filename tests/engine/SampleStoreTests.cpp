/*
 * Checks how processor->loadSample decodes audio files into an instrument slot and how
 * processor->samples accounts for them: frame and rate limits, channel mapping, non-finite values,
 * the store's byte limit, MP3 decoding, refusal of non-regular files, and slot paths, names and
 * clearing. Each test gets a fresh folder from the SampleFiles fixture, created in SetUp and
 * deleted recursively in TearDown. write() fills a buffer from tone() or given values and saves it
 * with a JUCE writer. sampleOf() reads the slot's pointer afterwards. Some checks reach the
 * store's byte counter and sample list through SampleStoreTestAccess.
 */
#include "support/Mp3Fixtures.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>


namespace
{
// The messages hold non-ASCII characters, so the literals are read explicitly as UTF-8 to compare
// equal to the errors the store returns.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

const juce::String formatError = utf8 (u8"Formato no admitido o archivo ilegible. Usa WAV/AIFF/FLAC/Ogg/MP3.");
const juce::String lengthError = utf8 (u8"La muestra debe durar entre 2 frames y 30 segundos.");
const juce::String storeFullError = utf8 (u8"Límite de 256 MB de muestras por instancia. Guarda y vuelve a abrir el "
                                          u8"proyecto para liberar muestras anteriores.");

// 256 * 1024 * 1024 bytes, the 256 MB named in storeFullError.
constexpr int64_t storeLimit = 268435456;

/** A 100 Hz tone at 44.1 kHz, each channel offset by a tenth so that they can be told apart. */
float tone (int frame, int channel)
{
    // Period of 441 frames, 100 Hz at 44.1 kHz. Channel 0 swings ±0.4, channel 1 sits 0.1 higher,
    // channel 2 0.2 higher, so a mixed-up channel shows as an offset.
    return 0.4f * std::sin (2.0f * juce::MathConstants<float>::pi * (float) frame / 441.0f) + 0.1f * (float) channel;
}

/** Audio files written by JUCE's own writers into a fresh folder that goes with the fixture. */
class SampleFiles : public ::testing::Test
{
protected:
    juce::TemporaryFile folderName;
    // Initialised after folderName because it is declared after it; reordering these members would
    // read an unconstructed TemporaryFile.
    juce::File folder = folderName.getFile ();
    std::unique_ptr<TembrelProcessor> processor = tembrel::test::makeStandaloneProcessor ();

    void SetUp () override { ASSERT_TRUE (folder.createDirectory ()); }
    void TearDown () override { folder.deleteRecursively (); }

    /** Channel c of frame i holds tone (i, c) unless `values` gives every channel. */
    juce::File write (const juce::String& name, juce::AudioFormat& format, double rate, int channels, int frames,
                      int bits = 16, std::vector<float> values = {})
    {
        auto file = folder.getChildFile (name);
        juce::AudioBuffer<float> buffer (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, values.empty () ? tone (i, c) : values[(size_t) i]);

        auto stream = file.createOutputStream ();
        EXPECT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get (), rate, (unsigned) channels, bits, {}, 0));
        EXPECT_NE (writer, nullptr) << name;
        if (writer == nullptr)
            return file;
        // A JUCE writer owns its stream once created, so ownership is given up only after creation
        // succeeded; on failure the unique_ptr still deletes the stream.
        stream.release ();
        // With zero frames nothing is written, leaving a file with only a header, as the no-frames
        // case needs.
        if (frames > 0)
        {
            EXPECT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, frames));
        }
        // The writer is destroyed on return, finishing the file before the caller loads it.
        return file;
    }

    const tembrel::Sample* sampleOf (int instrument)
    {
        // Null when the slot holds no sample and plays its internal synthesis.
        return processor->samples.instrumentSamples()[(size_t) instrument].load ();
    }
};
} // namespace

TEST_F (SampleFiles, DecodingLimits)
{
    juce::WavAudioFormat wav;
    struct Case
    {
        const char* name;
        double rate;
        int frames;
        bool accepted;
    };
    // Accepted: 2 frames up to 30 seconds (240000 frames at 8 kHz) and rates from 8000 to 384000
    // Hz inclusive; each bound is tried with its neighbour just outside. Rate refusals also give
    // lengthError.
    const Case cases[] = {
        {"two-frames.wav", 44100.0, 2, true},
        {"one-frame.wav", 44100.0, 1, false},
        {"no-frames.wav", 44100.0, 0, false},
        {"thirty-seconds.wav", 8000.0, 240000, true},
        {"thirty-seconds-and-one.wav", 8000.0, 240001, false},
        {"lowest-rate.wav", 8000.0, 4, true},
        {"below-lowest-rate.wav", 7999.0, 4, false},
        {"highest-rate.wav", 384000.0, 4, true},
        {"above-highest-rate.wav", 384001.0, 4, false},
    };
    int64_t expectedBytes = 0;
    size_t expectedCount = 0;
    for (const auto& c : cases)
    {
        const auto file = write (c.name, wav, c.rate, 1, c.frames);
        juce::String error;
        EXPECT_EQ (processor->loadSample (3, file, error), c.accepted) << c.name;
        if (c.accepted)
        {
            // Every stored frame costs 8 bytes, two float channels even for mono. Totals add up
            // because each load stores a new sample, so all accepted cases stay counted.
            expectedBytes += (int64_t) c.frames * 8;
            ++expectedCount;
            EXPECT_EQ (sampleOf (3)->numFrames (), c.frames) << c.name;
            EXPECT_EQ (sampleOf (3)->sampleRate, c.rate);
            EXPECT_TRUE (error.isEmpty ());
        }
        else
        {
            EXPECT_EQ (error, lengthError) << c.name;
        }
        // A refused load leaves both the byte total and the sample count unchanged.
        EXPECT_EQ (processor->samples.bytesUsed(), expectedBytes) << c.name;
        EXPECT_EQ (processor->samples.count(), expectedCount);
    }
}

TEST_F (SampleFiles, EveryBasicFormatDecodesToTwoChannels)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case
    {
        const char* name;
        juce::AudioFormat& format;
        int channels, bits;
        bool lossless;
    };
    const Case cases[] = {
        {"mono.wav", wav, 1, 24, true},     {"stereo.aiff", aiff, 2, 16, true}, {"three.wav", wav, 3, 16, true},
        {"stereo.flac", flac, 2, 24, true}, {"mono.flac", flac, 1, 16, true},   {"stereo.ogg", ogg, 2, 16, false},
    };
    constexpr int frames = 4410;
    for (const auto& c : cases)
    {
        const auto file = write (c.name, c.format, 44100.0, c.channels, frames, c.bits);
        juce::String error;
        ASSERT_TRUE (processor->loadSample (0, file, error)) << c.name << ": " << error;
        const auto& s = *sampleOf (0);
        ASSERT_EQ (s.numFrames (), frames) << c.name;
        ASSERT_EQ (s.right.size (), s.left.size ());
        EXPECT_EQ (s.sampleRate, 44100.0);

        // Mono fills both channels; more than two channels keep the first two.
        const int rightChannel = c.channels == 1 ? 0 : 1;
        // Ogg Vorbis is lossy, so its samples only need to be near the tone.
        const double tolerance = c.lossless ? 1e-4 : 0.05;
        for (int i : {1, 1000, 2205, frames - 2})
        {
            EXPECT_NEAR (s.left[(size_t) i], tone (i, 0), tolerance) << c.name << " @" << i;
            EXPECT_NEAR (s.right[(size_t) i], tone (i, rightChannel), tolerance) << c.name << " @" << i;
        }
        if (c.channels == 1)
        {
            EXPECT_EQ (s.left, s.right) << c.name;
        }
    }
}

TEST_F (SampleFiles, NonFiniteValuesBecomeZero)
{
    juce::WavAudioFormat wav;
    const float inf = std::numeric_limits<float>::infinity ();
    // At 32 bits JUCE's WAV writer stores floats, so NaN and the infinities reach the file
    // unchanged and any cleanup must come from the loader.
    const auto file =
        write ("odd.wav", wav, 48000.0, 2, 5, 32, {0.25f, std::numeric_limits<float>::quiet_NaN (), inf, -inf, -0.5f});
    juce::String error;
    ASSERT_TRUE (processor->loadSample (1, file, error)) << error;
    const tembrel::LargeVector<float> expected{0.25f, 0.0f, 0.0f, 0.0f, -0.5f};
    EXPECT_EQ (sampleOf (1)->left, expected);
    EXPECT_EQ (sampleOf (1)->right, expected);
}

TEST_F (SampleFiles, StoreLimitIsInclusive)
{
    juce::WavAudioFormat wav;
    const auto file = write ("hit.wav", wav, 44100.0, 2, 1000);
    // A reference to the store's running byte total; setting it stands for a store already nearly
    // full.
    auto& bytes = SampleStoreTestAccess::sampleStoreBytes (processor->samples);
    juce::String error;

    // 1000 stereo frames need 8000 bytes, so this start would end one byte past the limit and must
    // be refused.
    bytes = storeLimit - 1000 * 8 + 1;
    EXPECT_FALSE (processor->loadSample (2, file, error));
    EXPECT_EQ (error, storeFullError);
    // The refusal touches neither the counter nor the stored samples nor the slot.
    EXPECT_EQ (bytes, storeLimit - 1000 * 8 + 1);
    EXPECT_TRUE (SampleStoreTestAccess::sampleStore (processor->samples).empty ());
    EXPECT_EQ (sampleOf (2), nullptr);

    // Here the load ends exactly on the limit and is accepted, so the limit itself is allowed.
    bytes = storeLimit - 1000 * 8;
    error.clear ();
    EXPECT_TRUE (processor->loadSample (2, file, error)) << error;
    EXPECT_EQ (bytes, storeLimit);
}

TEST_F (SampleFiles, Mp3IsDecodedByTheSystemDecoder)
{
    const auto bytesOf = [] (const char* base64)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (juce::Base64::convertFromBase64 (out, base64));
        return out.getMemoryBlock();
    };
    const auto tone = bytesOf (tembrel::test::toneMp3Base64);
    const auto file = folder.getChildFile ("tone.mp3");
    ASSERT_TRUE (file.replaceWithData (tone.getData(), tone.getSize()));

    juce::String error;
    ASSERT_TRUE (processor->loadSample (3, file, error)) << error;
    const auto* sample = sampleOf (3);
    EXPECT_EQ (sample->sampleRate, 44100.0);
    EXPECT_EQ (sample->numFrames(), 4410); // the encoder's delay and padding trimmed
    double squaredError = 0.0, rightPeak = 0.0;
    for (int i = 0; i < sample->numFrames(); ++i)
    {
        // The fixture's left channel is a 441 Hz sine at amplitude 0.5; the right is expected near
        // silence.
        const auto expected = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 44100.0);
        squaredError += juce::square (sample->left[(size_t) i] - expected);
        rightPeak = std::max (rightPeak, (double) std::abs (sample->right[(size_t) i]));
    }
    // RMS error over all 4410 frames must stay below 0.03.
    EXPECT_LT (std::sqrt (squaredError / sample->numFrames()), 0.03);
    EXPECT_LT (rightPeak, 0.03);

    // Damaged files: a frame that is not there is refused with the format message (which names what is
    // read; the 14-byte file made JUCE's own decoder write out of bounds), while damage inside the frames
    // decodes to finite values.
    const auto damaged = bytesOf (tembrel::test::damagedMp3Base64);
    // Just the first four bytes of the tone, a frame header with no frame behind it.
    juce::MemoryBlock headerOnly (tone.getData(), 4);
    juce::MemoryBlock garbled (tone);
    // Every seventh byte from 200 on is overwritten, damaging frame data while the start stays
    // intact.
    for (size_t i = 200; i < garbled.getSize(); i += 7)
        garbled[i] = (char) 0xff;
    struct Case
    {
        const char* name;
        const juce::MemoryBlock& bytes;
        bool accepted;
    };
    for (const auto& c : { Case { "damaged.mp3", damaged, false }, Case { "header.mp3", headerOnly, false },
                           Case { "garbled.mp3", garbled, true } })
    {
        const auto broken = folder.getChildFile (c.name);
        ASSERT_TRUE (broken.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        error.clear();
        ASSERT_EQ (processor->loadSample (4, broken, error), c.accepted) << c.name << ": " << error;
        if (c.accepted)
        {
            for (float v : sampleOf (4)->left)
                ASSERT_TRUE (std::isfinite (v)) << c.name;
        }
        else
            EXPECT_EQ (error, formatError) << c.name;
    }
    EXPECT_TRUE (formatError.contains ("Ogg/MP3"));
}

TEST_F (SampleFiles, OnlyReadableRegularFilesAreOpened)
{
    const auto fifo = folder.getChildFile ("pipe.wav");
    // Mode 0600 lets only this user read and write the pipe.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName ().toRawUTF8 (), 0600), 0);
    const auto empty = folder.getChildFile ("empty.wav");
    ASSERT_TRUE (empty.create ());
    const auto text = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio at all"));

    // A FIFO with no writer would block an ordinary open; it must be refused without waiting.
    for (const auto& file : {fifo, empty, text, folder, folder.getChildFile ("missing.wav"), juce::File ("/dev/zero")})
    {
        juce::String error;
        EXPECT_FALSE (processor->loadSample (4, file, error)) << file.getFullPathName ();
        EXPECT_EQ (error, formatError) << file.getFullPathName ();
    }
    EXPECT_TRUE (SampleStoreTestAccess::sampleStore (processor->samples).empty ());
    // After all the refusals slot 4 still reports the internal synthesis.
    EXPECT_EQ (processor->samples.displayName (4), utf8 (u8"Síntesis interna"));
}

TEST_F (SampleFiles, InstrumentPathsStatusAndClearing)
{
    juce::WavAudioFormat wav;
    const auto kick = write ("kick.wav", wav, 44100.0, 1, 100);
    juce::String error;

    // -1 and 20 lie outside the valid instrument range; clearInstrumentSample is given them too,
    // so a bad index reaching it is exercised as well.
    for (int bad : {-1, 20})
    {
        EXPECT_FALSE (processor->loadSample (bad, kick, error));
        EXPECT_EQ (error, utf8 (u8"Instrumento inválido"));
        processor->samples.clearInstrumentSample (bad);
    }
    const auto statusBefore = processor->statusText ();
    // A failed load of a missing file leaves the status text as it was.
    EXPECT_FALSE (processor->loadSample (3, folder.getChildFile ("none.wav"), error));
    EXPECT_EQ (processor->statusText (), statusBefore);

    error.clear ();
    ASSERT_TRUE (processor->loadSample (3, kick, error));
    // Kept to show that the second load replaces the slot's pointer rather than reusing this
    // sample.
    const auto* first = sampleOf (3);
    EXPECT_EQ (processor->statusText (), "Muestra cargada: kick.wav");
    EXPECT_EQ (processor->samples.displayName (3), "kick.wav");
    EXPECT_EQ (processor->samples.paths()[3], kick.getFullPathName ());

    // Loading again stores a second copy; the first stays in the store and counts.
    ASSERT_TRUE (processor->loadSample (3, kick, error));
    EXPECT_NE (sampleOf (3), first);
    EXPECT_EQ (processor->samples.count(), 2u);
    // Two copies of 100 frames at 8 bytes each: 1600 bytes.
    EXPECT_EQ (processor->samples.bytesUsed(), 2 * 100 * 8);

    // Clearing empties the slot and restores the synthesis name, but both copies stay stored and
    // counted.
    processor->samples.clearInstrumentSample (3);
    EXPECT_EQ (sampleOf (3), nullptr);
    EXPECT_EQ (processor->samples.displayName (3), utf8 (u8"Síntesis interna"));
    EXPECT_EQ (processor->samples.count(), 2u);
    EXPECT_EQ (processor->samples.bytesUsed(), 2 * 100 * 8);
}
