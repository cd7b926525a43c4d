#include "engine/AudioEngine.h"

#include <gtest/gtest.h>

#include <cmath>

// The audio engine runs on its own parts, without the plug-in around it.

namespace
{
/** The engine's parts alone, playing a song of one hit on the first step at 120 BPM, 48 kHz. */
struct HeadlessEngine
{
    std::mutex projectLock, sampleLock;
    tembrel::ProjectEdits edits { projectLock };
    tembrel::SampleStore samples { sampleLock };
    std::atomic<float> master { 1.0f }, dry { 0.0f };
    tembrel::AudioEngine engine { edits, samples.instrumentSamples(), master, dry, true };
    juce::AudioBuffer<float> buffer { 2, 480 };
    juce::MidiBuffer midi;
    float peak = 0.0f;
    int notesOn = 0;

    HeadlessEngine()
    {
        edits.edit ([] (tembrel::Project& p)
                    {
                        for (auto& lane : p.lanes)
                            lane.enabled = false;
                        auto& lane = p.lanes[0];
                        lane.enabled = true;
                        lane.length = 16;
                        for (auto& step : lane.steps)
                            step.on = false;
                        lane.steps[0].on = true;
                        lane.steps[0].velocity = 127;
                        p.bpm = 120.0;
                    });
        engine.prepare (48000.0);
    }

    /** Blocks of 10 ms; the largest output sample and the notes sent are counted. */
    void play (int blocks)
    {
        for (int block = 0; block < blocks; ++block)
        {
            midi.clear();
            engine.process (buffer, midi, nullptr);
            peak = std::max (peak, buffer.getMagnitude (0, 0, 480));
            for (const auto metadata : midi)
                notesOn += metadata.getMessage().isNoteOn() ? 1 : 0;
        }
    }
};
} // namespace

TEST (HeadlessEngine, PlaysAnEditedSongWithItsOwnTransport)
{
    auto rig = std::make_unique<HeadlessEngine>();
    rig->engine.internalPlaying = true;
    rig->play (20);

    EXPECT_GT (rig->peak, 0.01f);
    EXPECT_EQ (rig->notesOn, 1);
    EXPECT_TRUE (rig->engine.audioPlaying.load());
    EXPECT_EQ (rig->engine.blocksRun.load(), 20);
    EXPECT_EQ (rig->engine.currentStep.load(), 1); // the last block starts at 0.19 s, 0.38 beats: the second step
    EXPECT_GT (rig->engine.outputPeak.load(), 0.0f);
}

TEST (HeadlessEngine, ADeviceThatStopsLeavesNothingPlaying)
{
    auto rig = std::make_unique<HeadlessEngine>();
    rig->engine.internalPlaying = true;
    rig->play (30);
    ASSERT_TRUE (rig->engine.audioPlaying.load());
    ASSERT_EQ (rig->engine.currentStep.load(), 2); // the last block starts at 0.58 beats

    rig->engine.release();
    EXPECT_FALSE (rig->engine.internalPlaying.load());
    EXPECT_FALSE (rig->engine.audioPlaying.load());
    EXPECT_FALSE (rig->engine.audioRunning.load());
    EXPECT_EQ (rig->engine.currentStep.load(), -1);

    // A device that starts again stays stopped until the page asks to play.
    rig->engine.prepare (48000.0);
    rig->peak = 0.0f;
    rig->play (1);
    EXPECT_FALSE (rig->engine.audioPlaying.load());
    EXPECT_EQ (rig->peak, 0.0f);
}
