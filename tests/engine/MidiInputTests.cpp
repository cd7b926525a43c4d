/*
 * Feeds single MIDI messages through one OfflineRig block and checks which lanes start a voice,
 * with which articulation and velocity. processorForInput builds five lanes that each exercise one
 * matching rule: channel, articulation map, a fixed note, a map overriding the lane's own note,
 * and mute. startedVoices reads the sounding voices straight from the engine's rack, turning
 * velocityGain back into a 0 to 127 velocity.
 */
#include "support/OfflineRig.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace tembrel;
using tembrel::test::makeLane;
using tembrel::test::OfflineRig;

namespace
{
using Hit = std::tuple<int, int, int>; // lane, articulation, velocity

// Collects one Hit per sounding voice; velocityGain × 127 is rounded, so velocity 100 comes back
// as 100.
std::set<Hit> startedVoices (TembrelProcessor& p)
{
    std::set<Hit> hits;
    for (const auto& voice : AudioEngineTestAccess::rack (p.engine).voices)
        if (voice.sounding)
            hits.insert ({voice.laneIndex, voice.hitArticulation, juce::roundToInt (voice.velocityGain * 127.0f)});
    return hits;
}

std::unique_ptr<TembrelProcessor> processorForInput()
{
    auto processor = tembrel::test::makeStandaloneProcessor();
    auto snare = makeLane (1, 0, 16, {});      // articulation map: 38, 40, 37, 38
    auto snareOther = makeLane (2, 0, 16, {}); // the same on channel 11
    snareOther.channel = 11;
    auto fixed = makeLane (3, 4, 16, {}, 40); // a tom answering note 40 on every articulation
    auto mapped = makeLane (4, 0, 16, {});    // the map wins over its own note
    mapped.midiNote = 50;
    auto muted = makeLane (5, 0, 16, {});
    muted.mute = true;
    // The five lanes take indices 0 to 4 in this order, which the lane numbers in each Hit below
    // use.
    tembrel::test::setLanes (*processor, 120.0, {snare, snareOther, fixed, mapped, muted});
    return processor;
}
} // namespace

TEST (MidiInput, NoteOnsPlayMatchingLanes)
{
    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        std::set<Hit> expected;
    };
    // Note 40 on channel 10 reaches lanes 0 and 3 as articulation 1 and the fixed tom, lane 2, as
    // articulation 0; lane 1 listens on channel 11 and lane 4 is muted.
    const Case cases[]{
        {"snare note 40 is articulation 1",
         juce::MidiMessage::noteOn (10, 40, (juce::uint8) 100),
         {{0, 1, 100}, {2, 0, 100}, {3, 1, 100}}},
        {"snare note 38 is articulation 0",
         juce::MidiMessage::noteOn (10, 38, (juce::uint8) 90),
         {{0, 0, 90}, {3, 0, 90}}},
        {"channel 11 reaches only its lane", juce::MidiMessage::noteOn (11, 37, (juce::uint8) 64), {{1, 2, 64}}},
        {"velocity 0 does nothing", juce::MidiMessage::noteOn (10, 40, (juce::uint8) 0), {}},
        {"note-off does nothing", juce::MidiMessage::noteOff (10, 40, (juce::uint8) 64), {}},
        {"controllers do nothing", juce::MidiMessage::controllerEvent (10, 40, 100), {}},
        {"own note ignored under the map", juce::MidiMessage::noteOn (10, 50, (juce::uint8) 100), {}},
        {"unknown note", juce::MidiMessage::noteOn (10, 99, (juce::uint8) 100), {}},
    };
    for (const auto& c : cases)
    {
        // A fresh rig per case, so voices started by one message never carry into the next.
        OfflineRig rig (processorForInput());
        juce::MidiBuffer input;
        input.addEvent (c.message, 100);
        rig.block (512, input);

        EXPECT_EQ (startedVoices (*rig.processor), c.expected) << c.name;
        // Input notes are never echoed, and the host's input does not come back.
        EXPECT_TRUE (rig.hostMidi.isEmpty()) << c.name;
        EXPECT_FALSE (rig.processor->engine.audioPlaying.load()) << c.name;
    }
}

TEST (MidiInput, SoloLimitsInputToSoloedLanes)
{
    auto processor = processorForInput();
    // Lane 4 is both muted and soloed: solo keeps every other lane from answering input, and mute
    // keeps lane 4 silent, so no voice starts.
    processor->editProject ([] (Project& p) { p.lanes[4].solo = true; }); // the muted lane still solos
    OfflineRig rig (std::move (processor));

    juce::MidiBuffer input;
    input.addEvent (juce::MidiMessage::noteOn (10, 40, (juce::uint8) 100), 0);
    rig.block (512, input);
    EXPECT_TRUE (startedVoices (*rig.processor).empty());
}
