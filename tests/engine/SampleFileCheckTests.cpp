#include "support/HostileSamples.h"
#include "support/Mp3Fixtures.h"
#include "support/OggPages.h"
#include "support/ProcessorFixture.h"

#include "engine/PositionedInputStream.h"
#include "engine/RegularFileStream.h"
#include "engine/SampleFileCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <unistd.h>

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

const juce::String lengthError = utf8 (u8"La muestra debe durar entre 2 frames y 30 segundos.");
const juce::String formatError = utf8 (u8"Formato no admitido o archivo ilegible. Usa WAV/AIFF/FLAC/Ogg/MP3.");

/** A stream over another that counts the bytes read through it. */
class CountingStream final : public juce::InputStream
{
public:
    CountingStream (std::unique_ptr<juce::InputStream> s, juce::int64& bytesRead)
        : source (std::move (s)), count (bytesRead)
    {
    }
    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 p) override { return source->setPosition (p); }
    int read (void* destination, int bytes) override
    {
        const auto got = source->read (destination, bytes);
        count += juce::jmax (0, got);
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    juce::int64& count;
};

/** `total` bytes made on demand: `head`, then `pattern` over and over (an MP3 of hundreds of megabytes
    without a disk to hold it). */
class PatternStream final : public tembrel::PositionedInputStream
{
public:
    PatternStream (std::string h, std::string p, juce::int64 t)
        : PositionedInputStream (t), head (std::move (h)), pattern (std::move (p))
    {
    }
    int read (void* destination, int bytes) override
    {
        auto* out = static_cast<char*> (destination);
        int done = 0;
        for (; done < bytes && position < total; ++done, ++position)
        {
            const auto h = (juce::int64) head.size();
            out[done] = position < h ? head[(size_t) position]
                                     : pattern[(size_t) ((position - h) % (juce::int64) pattern.size())];
        }
        return done;
    }

private:
    const std::string head, pattern;
};

class HostileSampleFiles : public ::testing::Test
{
protected:
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    std::unique_ptr<TembrelProcessor> processor = tembrel::test::makeStandaloneProcessor();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    /** A file of `head`, zeros up to `size` bytes (sparse: nothing is written for them) and `tail`. */
    juce::File sparseFile (const char* name, const std::string& head, juce::int64 size, const std::string& tail = {})
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (head.data(), head.size()));
        EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) size), 0);
        if (!tail.empty())
        {
            EXPECT_TRUE (file.appendData (tail.data(), tail.size()));
        }
        return file;
    }
};

struct BoundedAnswer
{
    int frames = -1; // -1: refused
    juce::int64 bytesRead = 0;
};

/** The decoding rule on a stream, counting what the readers read of it. */
BoundedAnswer decodeCounting (std::unique_ptr<juce::InputStream> stream)
{
    std::mutex lock;
    tembrel::SampleStore store (lock);
    BoundedAnswer answer;
    auto reader = store.readerFor (std::make_unique<CountingStream> (std::move (stream), answer.bytesRead));
    const tembrel::Sample* decoded = nullptr;
    if (store.decode (std::move (reader), decoded) == tembrel::SampleStore::DecodeStatus::ok)
        answer.frames = decoded->numFrames();
    return answer;
}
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

    // An Ogg file is given to its decoder up to the last intact page: here there is none.
    auto ogg = tembrel::compressedStreamWithinBounds (sparse ("long.ogg", "OggS"), SampleKind::ogg);
    ASSERT_NE (ogg, nullptr);
    EXPECT_EQ (ogg->getTotalLength(), 0);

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

TEST_F (HostileSampleFiles, OggDecoderSeesTheVorbisPagesWithinWhatThirtySecondsTake)
{
    // Intact pages can be hostile too. libvorbisfile looks for the sound's last page backwards from the end,
    // reading 64 KB for every page of another stream it steps over (24 MB of such pages took minutes), and
    // goes through every page several times at a cost per page (24 MB of the smallest pages, a second).
    namespace ogg = tembrel::test::ogg;
    size_t headersEnd = 0;
    const auto headers = ogg::tone (headersEnd).substr (0, headersEnd);
    std::uint32_t second = 0;
    const auto beside = ogg::toneBesideASecondStream (second);
    const auto repeated = [] (std::string head, const std::string& unit, juce::int64 times)
    {
        head.reserve (head.size() + unit.size() * (size_t) times);
        for (juce::int64 i = 0; i < times; ++i)
            head += unit;
        return head;
    };
    const auto smallestPage = ogg::page (ogg::serialOf (headers), 2, -1, 0, {});
    juce::int64 headerPages = 0;
    for (size_t at = 0; at < headers.size(); ++headerPages)
        at += ogg::pageSize (headers, at);
    // The second stream's first page lies among the tone's header pages, its sound after them.
    const auto soundStart = headersEnd + ogg::pageSize (beside, ogg::pageSize (beside, 0));

    struct Case
    {
        const char* name;
        std::string bytes;
        juce::int64 length; // handed to the decoder
        int frames;         // decoded frames, or -1: refused
        juce::int64 mostBytesRead;
    };
    const Case cases[] = {
        {"tone-then-20000-pages-of-a-second-stream", repeated (beside, ogg::page (second, 1, -1, 0, {}), 20000),
         (juce::int64) beside.size(), 4410, 1 << 20},
        {"pages-of-a-second-stream-between-the-tones-headers-and-its-sound",
         repeated (beside.substr (0, soundStart), ogg::page (second, 1, -1, 0, {}), 20000) + beside.substr (soundStart),
         -1, 4410, 4 << 20},
        {"headers-then-more-of-the-smallest-pages-than-30-s-take",
         repeated (headers, smallestPage, 2 * tembrel::maxOggSamplePages),
         (juce::int64) headers.size() + (tembrel::maxOggSamplePages - headerPages) * (juce::int64) smallestPage.size(),
         -1, 4 * tembrel::maxOggSamplePages * (juce::int64) smallestPage.size()},
    };
    for (const auto& c : cases)
    {
        auto stream = tembrel::compressedStreamWithinBounds (
            std::make_unique<juce::MemoryInputStream> (c.bytes.data(), c.bytes.size(), false),
            tembrel::SampleKind::ogg);
        ASSERT_NE (stream, nullptr) << c.name;
        if (c.length >= 0)
        {
            EXPECT_EQ (stream->getTotalLength(), c.length) << c.name;
        }
        const auto answer =
            decodeCounting (std::make_unique<juce::MemoryInputStream> (c.bytes.data(), c.bytes.size(), false));
        EXPECT_EQ (answer.frames, c.frames) << c.name;
        EXPECT_LE (answer.bytesRead, c.mostBytesRead) << c.name;
    }
}

// Writers that cannot go back to fill in the lengths: sox (and espeak-ng) writing WAV to a pipe declare
// 0x7ffff000 bytes of sound, ffmpeg writing FLAC to a pipe leaves the total of frames 0, "unknown". The
// files hold what was written, here 0.05 s of a 440 Hz sine at 8 kHz.
TEST_F (HostileSampleFiles, FilesFromWritersThatCouldNotGoBackHoldTheSoundUpToTheirEnd)
{
    for (const char* name : {"wav/sox-to-a-pipe.wav", "flac/ffmpeg-to-a-pipe.flac"})
    {
        const auto file = juce::File (TEMBREL_TEST_FIXTURES).getChildFile (name);
        juce::String error;
        ASSERT_TRUE (processor->loadSample (2, file, error)) << name << ": " << error;
        const auto* sample = processor->samples.instrumentSamples()[2].load();
        ASSERT_NE (sample, nullptr);
        EXPECT_EQ (sample->sampleRate, 8000.0) << name;
        EXPECT_EQ (sample->numFrames(), 400) << name;
        float peak = 0.0f;
        for (auto v : sample->left)
            peak = std::max (peak, std::abs (v));
        EXPECT_GT (peak, 0.5f) << name;
    }

    // Unknown totals are counted only up to what a sample may hold: one frame past 30 seconds is refused.
    juce::MemoryBlock longer;
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::MemoryOutputStream (longer, false), 8000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> silence (1, 8000);
        silence.clear();
        for (int second = 0; second < 31; ++second)
            writer->writeFromAudioSampleBuffer (silence, 0, 8000);
    }
    auto* info = static_cast<juce::uint8*> (longer.getData()) + 8;
    std::fill (info + 14, info + 18, (juce::uint8) 0);
    info[13] &= 0xf0;
    const auto answer = decodeCounting (std::make_unique<juce::MemoryInputStream> (longer, false));
    EXPECT_EQ (answer.frames, -1);
}

TEST_F (HostileSampleFiles, HugeOrDamagedCompressedFilesAreAnsweredFromABoundedRead)
{
    // libvorbisfile searches backwards from the end for the last page, at a cost that grows with the square
    // of the damage behind it (a minute for 64 MiB); libmpg123 read every frame of any length, and a whole
    // ID3v2 tag into memory. What the readers read shows how much work each file costs.
    size_t headersEnd = 0;
    const auto ogg = tembrel::test::ogg::tone (headersEnd);
    ASSERT_GT (headersEnd, 0u);
    const auto headers = ogg.substr (0, headersEnd);
    juce::MemoryOutputStream tone;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (tone, tembrel::test::toneMp3Base64));
    const std::string toneMp3 (static_cast<const char*> (tone.getData()), tone.getDataSize());

    // An MPEG-1 Layer III frame of 128 kbit/s at 44.1 kHz holding silence: 417 bytes, 1,152 frames of sound.
    const std::string silentFrame = std::string ("\xff\xfb\x90\x00", 4) + std::string (413, '\0');
    const std::string hugeTag = std::string ("ID3\x04\0\0\x7f\x7f\x7f\x7f", 10); // 256 MiB - 1 of tag

    constexpr juce::int64 megabyte = 1 << 20;
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::InputStream>()> open;
        int frames; // -1: refused
        juce::int64 mostBytesRead;
    };
    const Case cases[] = {
        {"ogg-headers-then-64-MiB-of-zeros",
         [&] { return tembrel::openRegularFile (sparseFile ("a.ogg", headers, 64 * megabyte)); }, -1, megabyte},
        {"ogg-headers-then-1-GB-of-zeros",
         [&] { return tembrel::openRegularFile (sparseFile ("b.ogg", headers, 1000 * megabyte)); }, -1, megabyte},
        {"ogg-sound-then-1-GB-of-zeros",
         [&] { return tembrel::openRegularFile (sparseFile ("c.ogg", ogg, 1000 * megabyte)); }, 4410, megabyte},
        {"mp3-of-300-MB", [&] { return std::make_unique<PatternStream> ("", silentFrame, 300 * megabyte); }, -1,
         tembrel::maxMp3SampleBytes + megabyte},
        {"mp3-behind-a-256-MB-tag",
         [&] { return tembrel::openRegularFile (sparseFile ("d.mp3", hugeTag, 10 + 0x0fffffff, toneMp3)); }, 4410,
         megabyte},
    };
    for (const auto& c : cases)
    {
        const auto answer = decodeCounting (c.open());
        EXPECT_EQ (answer.frames, c.frames) << c.name;
        EXPECT_LE (answer.bytesRead, c.mostBytesRead) << c.name;
    }

    // The same damaged Ogg named by a restored path gets the Spanish refusal, and the instrument its synthesis.
    tembrel::SampleStore::Paths paths;
    paths[4] = folder.getChildFile ("b.ogg").getFullPathName();
    processor->samples.setPaths (paths);
    EXPECT_EQ (processor->samples.reloadInstrumentSamples(), "b.ogg: " + lengthError + "; ");
    EXPECT_EQ (processor->samples.instrumentSamples()[4].load(), nullptr);
}
