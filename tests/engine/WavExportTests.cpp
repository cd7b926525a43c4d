/*
 * Tests the processor's WAV export end to end. Each test builds a processor and may replace every
 * lane through editProject. It then calls renderWavFile into a file and reads that file back with
 * JUCE's WAV reader to check format, length and where sound falls. The cases cover the default
 * project, cycle length and repeats, offsets that wrap, which lanes are audible, and failures that
 * must leave an existing file as it was.
 */
#include "support/ChildProcessLimits.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
// ok and error come from renderWavFile. The format fields and audio are filled only on success.
struct Rendered
{
    bool ok = false;
    juce::String error;
    double rate = 0;
    int channels = 0, bits = 0;
    juce::AudioBuffer<float> audio;
};

Rendered render (TembrelProcessor& processor)
{
    // The temporary file is deleted when temp leaves scope, so the audio is read into r before
    // returning.
    juce::TemporaryFile temp (".wav");
    Rendered r;
    r.ok = processor.renderWavFile (temp.getFile(), r.error);
    if (! r.ok)
        return r;

    juce::WavAudioFormat wav;
    // The reader is told to own the stream it is given, and unique_ptr owns the reader.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (temp.getFile().createInputStream().release(), true));
    EXPECT_NE (reader, nullptr);
    r.rate = reader->sampleRate;
    r.channels = (int) reader->numChannels;
    r.bits = (int) reader->bitsPerSample;
    r.audio.setSize (2, (int) reader->lengthInSamples);
    // Reads the whole file from frame 0 into the two-channel buffer sized to its length.
    reader->read (&r.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return r;
}

/** Replaces the rack with the lanes that `setup` enables. */
std::unique_ptr<TembrelProcessor> rack (double bpm, std::function<void (tembrel::Lane*)> setup)
{
    // Every lane is reset to a default Lane before setup runs, so only lanes that setup enables
    // can sound.
    auto processor = tembrel::test::makeStandaloneProcessor();
    processor->editProject ([&] (tembrel::Project& p)
                            {
                                for (auto& lane : p.lanes)
                                    lane = tembrel::Lane {};
                                p.bpm = bpm;
                                setup (p.lanes);
                            });
    return processor;
}

// Always sets uid 1, so a caller enabling two lanes must give the second another uid.
void claveLane (tembrel::Lane& lane, int length, std::initializer_list<int> steps)
{
    lane.enabled = true;
    lane.uid = 1;
    lane.instrument = 6; // clave: a short sound
    lane.length = length;
    for (int s : steps)
        lane.steps[s].on = true;
}

// Largest absolute sample over [from, to) in either channel; exactly 0 means silence.
float peakIn (const juce::AudioBuffer<float>& audio, int from, int to)
{
    return juce::jmax (audio.getMagnitude (0, from, to - from), audio.getMagnitude (1, from, to - from));
}
} // namespace

TEST (WavExport, DefaultGrooveIsOneCycleAndATailAt48kHz24Bit)
{
    auto processor = tembrel::test::makeStandaloneProcessor();
    auto r = render (*processor);
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.rate, 48000.0);
    EXPECT_EQ (r.channels, 2);
    EXPECT_EQ (r.bits, 24);
    EXPECT_EQ (r.audio.getNumSamples(), 405334);
    EXPECT_GT (peakIn (r.audio, 0, 405334), 0.05f);
    EXPECT_LE (peakIn (r.audio, 0, 405334), 1.0f);
}

TEST (WavExport, CycleLengthRepeatsAndNoHitAtTheCycleEnd)
{
    // A 16-step lane at 120 BPM: 4 beats = 96,000 frames, file of 288,000. Its step 0 does not come
    // back at the cycle's end; a 12-step lane repeats after 3 beats (72,000 frames).
    auto processor = rack (120, [] (tembrel::Lane* lanes)
                           {
                               claveLane (lanes[0], 16, { 0 });
                               claveLane (lanes[1], 12, { 0 });
                               // A distinct uid for the second clave lane.
                               lanes[1].uid = 2;
                           });
    auto r = render (*processor);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.audio.getNumSamples(), 288000);
    EXPECT_GT (peakIn (r.audio, 0, 200), 0.0f);
    // The 12-step lane's step 0 comes back at 72000, so the window before it is silent and the one
    // after it is not.
    EXPECT_EQ (peakIn (r.audio, 71000, 72000), 0.0f);
    EXPECT_GT (peakIn (r.audio, 72000, 72200), 0.0f);
    // The clave struck at 72000 has died out by 95000, and nothing sounds at 96000 or later.
    EXPECT_EQ (peakIn (r.audio, 95000, 288000), 0.0f);
}

TEST (WavExport, OffsetsWrapIntoTheLaneCycle)
{
    // Step 0 pulled 10 ms early sounds 10 ms before the end of the cycle instead.
    auto processor = rack (120, [] (tembrel::Lane* lanes)
                           {
                               claveLane (lanes[0], 16, { 0 });
                               // 10 ms at 48 kHz is 480 frames, so the hit wraps to 96000 - 480 =
                               // 95520.
                               lanes[0].steps[0].offset = -10.0f;
                           });
    auto r = render (*processor);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (peakIn (r.audio, 0, 95000), 0.0f);
    EXPECT_GT (peakIn (r.audio, 95520, 95800), 0.0f);
}

TEST (WavExport, OnlyAudibleInternalLanesSound)
{
    struct Case
    {
        const char* name;
        std::function<void (tembrel::Lane*)> setup;
        bool silent;
    };
    // Each setup either leaves clave hits on an enabled lane or hides them by mute, by routing off
    // the internal engine, or by soloing another lane. Every case still renders the full
    // 288000-frame length.
    const Case cases[] = {
        { "all muted", [] (tembrel::Lane* l) { claveLane (l[0], 16, { 0, 4 }); l[0].mute = true; }, true },
        { "MIDI only", [] (tembrel::Lane* l) { claveLane (l[0], 16, { 0, 4 }); l[0].routeInternal = false; }, true },
        { "solo elsewhere", [] (tembrel::Lane* l)
          {
              claveLane (l[0], 16, { 0, 4 });
              claveLane (l[1], 16, {});
              l[1].solo = true;
          },
          true },
        { "plain", [] (tembrel::Lane* l) { claveLane (l[0], 16, { 0, 4 }); }, false },
    };
    for (const auto& c : cases)
    {
        auto processor = rack (120, c.setup);
        auto r = render (*processor);
        ASSERT_TRUE (r.ok) << c.name;
        EXPECT_EQ (r.audio.getNumSamples(), 288000) << c.name;
        EXPECT_EQ (peakIn (r.audio, 0, 288000) == 0.0f, c.silent) << c.name;
    }
}

TEST (WavExport, FailuresLeaveThePreviousFile)
{
    juce::TemporaryFile previous (".wav");
    // A known text stands in the target so any overwrite would show.
    ASSERT_TRUE (previous.getFile().replaceWithText ("previous"));
    const auto target = previous.getFile();

    auto empty = rack (120, [] (tembrel::Lane*) {});
    juce::String error;
    // A rack with no enabled lanes fails with its message and leaves the target as it was.
    EXPECT_FALSE (empty->renderWavFile (target, error));
    EXPECT_EQ (error, juce::String::fromUTF8 ("Rack vacío"));
    EXPECT_EQ (target.loadFileAsString(), "previous");

    error.clear();
    // The parent folder does not exist, so the export must fail with the full Spanish message and
    // create nothing.
    const auto unwritable = juce::File ("/proc/no-such-folder/out.wav");
    auto processor = tembrel::test::makeStandaloneProcessor();
    EXPECT_FALSE (processor->renderWavFile (unwritable, error));
    EXPECT_EQ (error, juce::String::fromUTF8 (u8"No se puede escribir el WAV: no se pudo escribir «out.wav» en "
                                              u8"/proc/no-such-folder: la carpeta no existe; no se ha creado ningún "
                                              u8"archivo"));

    // A full disk: the export reports failure and the old file stays whole.
    EXPECT_EQ (tembrel::test::runWithFileSizeLimit (4096, [&]
                                                    {
                                                        // The export runs under a 4096-byte file-size limit.
                                                        // The helper must return 3, and afterwards the
                                                        // target must still hold its old text.
                                                        juce::String e;
                                                        return processor->renderWavFile (target, e);
                                                    }),
               3);
    EXPECT_EQ (target.loadFileAsString(), "previous");
}
