#include "support/FakePlayHead.h"
#include "support/OfflineRig.h"

#include <gtest/gtest.h>

using namespace tembrel;
using tembrel::test::makeLane;
using tembrel::test::NoteMessage;
using tembrel::test::OfflineRig;

namespace
{
/** Plays lane uid 1 (note 60, every sixteenth) with a switch queued to lane uid 2 (note 62, step 0 only),
    as the scene queue arms it: scene slot 0 holds the queued lanes. */
std::unique_ptr<TembrelProcessor> processorWithQueuedSwitch (double switchPpq)
{
    auto processor = tembrel::test::makeStandaloneProcessor();
    auto playing = makeLane (1, 3, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 60);
    auto queued = makeLane (2, 4, 16, {0}, 62);
    tembrel::test::setLanes (*processor, 120.0, {playing});
    processor->editProject (
        [&] (Project& p)
        {
            for (auto& lane : p.sceneSlots[0].lanes)
                lane = Lane{};
            p.sceneSlots[0].lanes[0] = queued;
            p.pendingArmed = true;
            p.pendingPpq = switchPpq;
            p.pendingQueueId = 7;
        });
    processor->engine.internalPlaying = true;
    return processor;
}
} // namespace

TEST (QueuedSwitch, SwitchesAtTheQueuedSample)
{
    struct Case
    {
        const char* name;
        double switchPpq;
        int switchBlock;      // blocks of 375 samples, 1/64 beat each at 120 BPM
        int64_t switchSample; // where the old notes end and the new pattern takes over
        int64_t firstNewNote; // first note-on of the queued lane
    };
    const Case cases[]{
        {"inside a block", 20100.0 / 24000.0, 53, 20100, 20100},
        {"exactly at a block's end", 20250.0 / 24000.0, 54, 20250, 20250},
        {"queued late", -1.0, 0, 0, 72000},
    };
    for (const auto& c : cases)
    {
        OfflineRig rig (processorWithQueuedSwitch (c.switchPpq), 48000.0, 375);
        auto& p = *rig.processor;

        for (int block = 0; block < c.switchBlock; ++block)
            rig.block (375);
        EXPECT_EQ (p.engine.appliedQueueId.load(), 0) << c.name;
        rig.block (375);
        EXPECT_EQ (p.engine.appliedQueueId.load(), 7) << c.name;
        EXPECT_EQ (p.engine.originPpq.load(), c.switchPpq) << c.name;
        EXPECT_FALSE (AudioEngineTestAccess::audioProject (p.engine).pendingArmed) << c.name;
        EXPECT_EQ (AudioEngineTestAccess::audioProject (p.engine).lanes[0].uid, 2) << c.name;

        rig.run (80000, 375);

        // The old lane plays every 6,000 samples up to the switch; its owed note ends at the switch.
        std::vector<NoteMessage> old;
        for (int64_t on = 0; on < c.switchSample; on += 6000)
        {
            old.push_back ({on, true, 10, 60, 100});
            old.push_back ({std::min (on + 2400, c.switchSample), false, 10, 60, 0});
        }
        EXPECT_EQ (rig.notesOf (60), old) << c.name;

        const auto fresh = rig.notesOf (62);
        ASSERT_FALSE (fresh.empty()) << c.name;
        EXPECT_EQ (fresh[0], (NoteMessage{c.firstNewNote, true, 10, 62, 100})) << c.name;
        if (fresh.size() > 2)
        {
            EXPECT_EQ (fresh[2].sample, c.firstNewNote + 96000) << c.name;
        }
    }
}

TEST (QueuedSwitch, StepCounterFollowsTheNewOrigin)
{
    // Switch at beat 1 on a block boundary: the block that starts there is step 0 of the new pattern.
    OfflineRig rig (processorWithQueuedSwitch (1.0), 48000.0, 375);
    auto& p = *rig.processor;
    for (int block = 0; block < 64; ++block)
        rig.block (375);
    EXPECT_EQ (p.engine.currentStep.load(), 3);
    rig.block (375);
    EXPECT_EQ (p.engine.appliedQueueId.load(), 7);
    EXPECT_EQ (p.engine.currentStep.load(), 0);
    for (int block = 0; block < 16; ++block)
        rig.block (375);
    EXPECT_EQ (p.engine.currentStep.load(), 1);
}

TEST (QueuedSwitch, VoicesOfLanesMissingFromTheNewSceneStop)
{
    OfflineRig rig (processorWithQueuedSwitch (20100.0 / 24000.0), 48000.0, 375);
    auto& p = *rig.processor;
    for (int block = 0; block < 54; ++block)
        rig.block (375);

    for (const auto& voice : AudioEngineTestAccess::rack (p.engine).voices)
        if (voice.sounding)
        {
            EXPECT_EQ (voice.laneUid, 2);
        }
}

TEST (QueuedSwitch, InputNotesAfterTheSwitchPlayTheQueuedLanes)
{
    // The switch falls at sample 225 of block 53; the old lane answers note 60, the queued one note 62.
    OfflineRig rig (processorWithQueuedSwitch (20100.0 / 24000.0), 48000.0, 375);
    for (int block = 0; block < 53; ++block)
        rig.block (375);

    juce::MidiBuffer input;
    input.addEvent (juce::MidiMessage::noteOn (10, 62, (juce::uint8) 77), 215); // before: no such lane yet
    input.addEvent (juce::MidiMessage::noteOn (10, 60, (juce::uint8) 77), 235); // after: the old lane is gone
    input.addEvent (juce::MidiMessage::noteOn (10, 62, (juce::uint8) 77), 235);
    rig.block (375, input);

    int fromInput = 0;
    for (const auto& voice : AudioEngineTestAccess::rack (rig.processor->engine).voices)
        if (voice.sounding && voice.velocityGain == 77.0f / 127.0f)
        {
            ++fromInput;
            EXPECT_EQ (voice.laneUid, 2);
        }
    EXPECT_EQ (fromInput, 1);
}

TEST (QueuedSwitch, ASwitchThatRoundsToTheBlockEndHappensAtTheNextBlocksStart)
{
    // A host whose positions sit a hair past the sixteenths (blocks of 375 samples are 1/64 beat at 120 BPM):
    // the block before beat 4 ends a hair past the switch beat, so close that the switch falls on its end.
    auto processor = tembrel::test::makeHostedProcessor();
    tembrel::test::FakePlayHead head;
    processor->setPlayHead (&head);
    auto playing = makeLane (1, 3, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 60);
    playing.gate = 600.0f; // always sounding: a note-off is owed at the switch
    tembrel::test::setLanes (*processor, 120.0, {playing});
    processor->editProject (
        [&] (Project& p)
        {
            for (auto& lane : p.sceneSlots[0].lanes)
                lane = Lane{};
            p.sceneSlots[0].lanes[0] = makeLane (2, 4, 16, {0}, 62);
            p.pendingArmed = true;
            p.pendingPpq = 4.0;
            p.pendingQueueId = 7;
        });
    OfflineRig rig (std::move (processor), 48000.0, 375);
    auto& p = *rig.processor;

    const double first = 3.5 + 1.0e-12;
    for (int block = 0; block < 32; ++block)
    {
        head.set (120.0, first + block / 64.0, true);
        rig.block (375);
    }
    EXPECT_EQ (p.engine.appliedQueueId.load(), 0);
    head.set (120.0, first + 0.5, true);
    rig.block (375);
    EXPECT_EQ (p.engine.appliedQueueId.load(), 7);

    const std::vector<NoteMessage> expected{{0, true, 10, 60, 100},    {6000, false, 10, 60, 0},
                                            {6000, true, 10, 60, 100}, {12000, false, 10, 60, 0},
                                            {12000, true, 10, 62, 100}};
    EXPECT_EQ (rig.all, expected);
}
