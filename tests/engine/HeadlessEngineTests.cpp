#include "engine/AudioEngine.h"

#include <gtest/gtest.h>

#include <cmath>

// The audio engine runs on its own parts, without the plug-in around it.

namespace
{
struct HeadlessEngine
{
    std::mutex projectLock, sampleLock;
    tembrel::ProjectEdits edits { projectLock };
    tembrel::SampleStore samples { sampleLock };
    std::atomic<float> master { 1.0f }, dry { 0.0f };
    tembrel::AudioEngine engine { edits, samples.instrumentSamples(), master, dry, true };
};


void editOneHitSong (tembrel::ProjectEdits& edits)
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
}
} // namespace

TEST (HeadlessEngine, PlaysAnEditedSongWithItsOwnTransport)
{
    auto rig = std::make_unique<HeadlessEngine>();
    editOneHitSong (rig->edits);
    rig->engine.prepare (48000.0);
    rig->engine.internalPlaying = true;

    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    int notes = 0;
    for (int block = 0; block < 20; ++block)
    {
        midi.clear();
        rig->engine.process (buffer, midi, nullptr);
        peak = std::max (peak, buffer.getMagnitude (0, 0, 480));
        for (const auto metadata : midi)
            notes += metadata.getMessage().isNoteOn() ? 1 : 0;
    }

    EXPECT_GT (peak, 0.01f);
    EXPECT_EQ (notes, 1);
    EXPECT_TRUE (rig->engine.audioPlaying.load());
    EXPECT_EQ (rig->engine.blocksRun.load(), 20);
    EXPECT_EQ (rig->engine.currentStep.load(), 1); // the last block starts at 0.19 s, 0.38 beats: the second step
    EXPECT_GT (rig->engine.outputPeak.load(), 0.0f);
}

TEST (HeadlessEngine, ADeviceThatStopsLeavesNothingPlaying)
{
    auto rig = std::make_unique<HeadlessEngine>();
    editOneHitSong (rig->edits);
    rig->engine.prepare (48000.0);
    rig->engine.internalPlaying = true;

    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    for (int block = 0; block < 30; ++block)
        rig->engine.process (buffer, midi, nullptr);
    ASSERT_TRUE (rig->engine.audioPlaying.load());
    ASSERT_EQ (rig->engine.currentStep.load(), 2); // the last block starts at 0.58 beats

    rig->engine.release();
    EXPECT_FALSE (rig->engine.internalPlaying.load());
    EXPECT_FALSE (rig->engine.audioPlaying.load());
    EXPECT_FALSE (rig->engine.audioRunning.load());
    EXPECT_EQ (rig->engine.currentStep.load(), -1);

    // A device that starts again stays stopped until the page asks to play.
    rig->engine.prepare (48000.0);
    rig->engine.process (buffer, midi, nullptr);
    EXPECT_FALSE (rig->engine.audioPlaying.load());
    EXPECT_EQ (buffer.getMagnitude (0, 480), 0.0f);
}
