#include "support/HostileSamples.h"
#include "support/ProcessorFixture.h"

#include "engine/RegularFileStream.h"
#include "engine/SampleFileCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

const juce::String formatError = utf8 (u8"Formato no admitido o archivo ilegible. Usa WAV/AIFF/FLAC/Ogg/MP3.");

class HostileSampleFiles : public ::testing::Test
{
protected:
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    std::unique_ptr<TembrelProcessor> processor = tembrel::test::makeStandaloneProcessor();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

TEST_F (HostileSampleFiles, AreRefusedOrDecodedToTheFramesTheyHold)
{
    size_t stored = 0;
    for (const auto& c : tembrel::test::hostile::sampleCases())
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto bytesBefore = processor->samples.bytesUsed();
        juce::String error;
        const bool loaded = processor->loadSample (2, file, error);
        EXPECT_EQ (loaded, c.frames >= 0) << c.name << ": " << error;
        if (c.frames < 0)
        {
            EXPECT_EQ (error, formatError) << c.name;
            EXPECT_EQ (processor->samples.bytesUsed(), bytesBefore) << c.name;
            continue;
        }
        ++stored;
        const auto* sample = processor->samples.instrumentSamples()[2].load();
        ASSERT_NE (sample, nullptr);
        ASSERT_EQ (sample->numFrames(), c.frames) << c.name;
        EXPECT_EQ (sample->sampleRate, 44100.0) << c.name;
        // Every frame i of these files holds i * 100 in 16 bits, in every channel.
        for (int i = 0; i < c.frames; ++i)
        {
            ASSERT_FLOAT_EQ (sample->left[(size_t) i], (float) (i * 100) / 32768.0f) << c.name << " @" << i;
            ASSERT_FLOAT_EQ (sample->right[(size_t) i], sample->left[(size_t) i]) << c.name << " @" << i;
        }
    }
    EXPECT_EQ (processor->samples.count(), stored);
}

// sox (and espeak-ng) writing to a pipe cannot go back to fill in the lengths: the header declares 0x7ffff000
// bytes of sound, and the file holds what was written.
TEST_F (HostileSampleFiles, AWavWrittenToAPipeHoldsTheSoundUpToItsEnd)
{
    const auto file = juce::File (TEMBREL_TEST_FIXTURES).getChildFile ("wav/sox-to-a-pipe.wav");
    juce::String error;
    ASSERT_TRUE (processor->loadSample (2, file, error)) << error;
    const auto* sample = processor->samples.instrumentSamples()[2].load();
    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (sample->sampleRate, 8000.0);
    EXPECT_EQ (sample->numFrames(), 400); // 0.05 s of a 440 Hz sine
    float peak = 0.0f;
    for (auto v : sample->left)
        peak = std::max (peak, std::abs (v));
    EXPECT_GT (peak, 0.5f);
}

TEST_F (HostileSampleFiles, RestoredPathsNeitherFollowTheWorkingDirectoryNorReadHugeFiles)
{
    // A file named by a relative path is not looked for where the program happens to run.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    const auto good = tembrel::test::hostile::wav16 (100, 1);
    ASSERT_TRUE (folder.getChildFile ("kick.wav").replaceWithData (good.data(), good.size()));
    ASSERT_TRUE (folder.setAsCurrentWorkingDirectory());

    // A 2 GB sparse file that no format's first bytes match is refused without being read.
    const auto huge = folder.getChildFile ("huge.wav");
    ASSERT_TRUE (huge.create());
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) 2 << 30), 0);

    tembrel::SampleStore::Paths paths;
    paths[1] = "kick.wav";
    paths[2] = huge.getFullPathName();
    paths[3] = folder.getChildFile ("kick.wav").getFullPathName();
    processor->samples.setPaths (paths);
    const auto problems = processor->samples.reloadInstrumentSamples();
    previous.setAsCurrentWorkingDirectory();

    EXPECT_EQ (problems, "kick.wav: " + formatError + "; huge.wav: " + formatError + "; ");
    EXPECT_EQ (processor->samples.instrumentSamples()[1].load(), nullptr);
    EXPECT_EQ (processor->samples.instrumentSamples()[2].load(), nullptr);
    ASSERT_NE (processor->samples.instrumentSamples()[3].load(), nullptr);
    EXPECT_EQ (processor->samples.paths()[1], "kick.wav"); // kept for the next save
}

TEST_F (HostileSampleFiles, FlacAndOggDecodersSeeNoMoreThanTheDeclaredSoundCanTake)
{
    // Both decoders search a file to its end for a frame; a 2 GB file behind a good header took seconds.
    const auto sparse = [this] (const char* name, const std::string& head)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (head.data(), head.size()));
        EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) 2 << 30), 0);
        return tembrel::openRegularFile (file);
    };
    using tembrel::SampleKind;
    const auto second = tembrel::test::hostile::flacHeader (44100, 1, 16, 44100);
    auto flac = tembrel::compressedStreamWithinBounds (sparse ("second.flac", second), SampleKind::flac);
    ASSERT_NE (flac, nullptr);
    EXPECT_GT (flac->getTotalLength(), (juce::int64) second.size() + 88200);
    EXPECT_LT (flac->getTotalLength(), 100000);

    const auto tagged = "ID3\x03" + std::string (5, '\0') + "\x10" + std::string (16, '\0') + second;
    flac = tembrel::compressedStreamWithinBounds (sparse ("tagged.flac", tagged), SampleKind::flac);
    ASSERT_NE (flac, nullptr);
    EXPECT_LT (flac->getTotalLength(), 100000);

    auto ogg = tembrel::compressedStreamWithinBounds (sparse ("long.ogg", "OggS"), SampleKind::ogg);
    ASSERT_NE (ogg, nullptr);
    EXPECT_EQ (ogg->getTotalLength(), tembrel::maxOggSampleBytes);

    // Metadata blocks past the end, or no stream information first: nothing to decode.
    auto cut = second.substr (0, 20);
    EXPECT_EQ (tembrel::compressedStreamWithinBounds (
                   std::make_unique<juce::MemoryInputStream> (cut.data(), cut.size(), false), SampleKind::flac),
               nullptr);
    auto noInfo = second;
    noInfo[4] = '\x81';
    EXPECT_EQ (tembrel::compressedStreamWithinBounds (
                   std::make_unique<juce::MemoryInputStream> (noInfo.data(), noInfo.size(), false), SampleKind::flac),
               nullptr);

    // The header is read whole and decodes to the declared second (of silence here).
    juce::String error;
    ASSERT_TRUE (processor->loadSample (5, folder.getChildFile ("second.flac"), error)) << error;
    EXPECT_EQ (processor->samples.instrumentSamples()[5].load()->numFrames(), 44100);
}
