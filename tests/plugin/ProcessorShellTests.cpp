/*
 * Tests of the processor's shell, each on a fresh standalone processor, so no state passes from
 * one test to the next. They cover the default groove as seen in every copy of the project (the
 * published slots, the edit project, the engine's audio and next projects), the fixed answers and
 * the two parameters, the bus layouts accepted, and how undo is bounded and what it leaves alone.
 * They also cover scene slots, including indexes outside their range, and what a preview request
 * sets.
 */
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>


namespace
{
// Checks one project copy against the default groove: 108 BPM, lanes 0 to 19 enabled with uid k +
// 1 and instrument k, later lanes disabled with uid 0, then spot checks of single steps. It is run
// on each copy, so a copy that drifts from the others fails on its own line.
void expectDefaultGroove (const tembrel::Project& p)
{
    EXPECT_EQ (p.bpm, 108.0);
    for (int k = 0; k < tembrel::numLanes; ++k)
    {
        const auto& lane = p.lanes[k];
        EXPECT_EQ (lane.enabled, k < 20) << k;
        EXPECT_EQ (lane.uid, k < 20 ? k + 1 : 0) << k;
        if (k < 20)
        {
            EXPECT_EQ (lane.instrument, k);
        }
    }
    // Spot checks of the listed hits.
    const auto& kick = p.lanes[3];
    // Lane 3 must have exactly 8 steps on among all its steps, whatever the lane's length.
    int kickHits = 0;
    for (const auto& s : kick.steps)
        kickHits += s.on ? 1 : 0;
    EXPECT_EQ (kickHits, 8);
    EXPECT_TRUE (kick.steps[0].on);
    EXPECT_EQ (kick.steps[6].velocity, 105);
    EXPECT_TRUE (p.lanes[5].steps[4].on);
    EXPECT_EQ (p.lanes[5].steps[4].art, 3);
    EXPECT_EQ (p.lanes[5].steps[6].velocity, 57);
    EXPECT_EQ (p.lanes[2].steps[4].art, 1);
    EXPECT_EQ (p.lanes[2].steps[4].velocity, 25);
    // Lane 0's first step is off yet still holds velocity 90, so an off step keeps its velocity.
    EXPECT_FALSE (p.lanes[0].steps[0].on);
    EXPECT_EQ (p.lanes[0].steps[0].velocity, 90);
}
} // namespace

TEST (ProcessorShell, StandaloneProcessorHoldsTheDefaultGrooveEverywhere)
{
    auto processor = tembrel::test::makeStandaloneProcessor ();
    EXPECT_TRUE (processor->isStandalone ());
    EXPECT_EQ (processor->getName (), "Cadro Tembrel 62 Web");

    // The published set is checked through slot (0) to slot (2); middle () and back () are pinned
    // to the values a new processor starts with.
    const auto& pub = processor->edits.published();
    EXPECT_EQ (pub.middle (), 6);
    EXPECT_EQ (pub.back (), 1);
    for (int i = 0; i < 3; ++i)
        expectDefaultGroove (pub.slot (i));
    expectDefaultGroove (processor->edits.project());
    expectDefaultGroove (AudioEngineTestAccess::audioProject (processor->engine));
    expectDefaultGroove (AudioEngineTestAccess::nextProject (processor->engine));

    // A step of -1 and internal playback off: nothing has played since construction.
    EXPECT_EQ (processor->engine.currentStep.load (), -1);
    EXPECT_FALSE (processor->engine.internalPlaying.load ());
}

TEST (ProcessorShell, FixedAnswersAndParameters)
{
    auto processor = tembrel::test::makeStandaloneProcessor ();
    EXPECT_EQ (processor->getProgramName (0), "Default");
    // An out-of-range index such as -4 still gets "Default", so the name does not depend on the
    // index.
    EXPECT_EQ (processor->getProgramName (-4), "Default");
    EXPECT_EQ (processor->getTailLengthSeconds (), 8.0);
    EXPECT_EQ (processor->getNumPrograms (), 1);
    EXPECT_TRUE (processor->acceptsMidi () && processor->producesMidi () && processor->hasEditor ());

    auto* master = processor->parameters.getParameter ("master");
    auto* dry = processor->parameters.getParameter ("dry");
    ASSERT_NE (master, nullptr);
    ASSERT_NE (dry, nullptr);
    EXPECT_EQ (master->getName (32), "Master");
    EXPECT_FLOAT_EQ (*processor->parameters.getRawParameterValue ("master"), 0.75f);
    EXPECT_EQ (dry->getName (32), "Bypass FX");
    EXPECT_FLOAT_EQ (*processor->parameters.getRawParameterValue ("dry"), 0.0f);
    EXPECT_EQ (processor->parameters.state.getType ().toString (), "Parameters");
}

TEST (ProcessorShell, BusLayoutMustBeStereoOutWithoutInput)
{
    auto processor = tembrel::test::makeStandaloneProcessor ();
    // Only one stereo output is accepted. A mono output or a stereo input is refused, while a
    // disabled input bus counts as no input.
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo ());
    EXPECT_TRUE (processor->isBusesLayoutSupported (layout));

    auto mono = layout;
    mono.outputBuses.getReference (0) = juce::AudioChannelSet::mono ();
    EXPECT_FALSE (processor->isBusesLayoutSupported (mono));

    auto withInput = layout;
    withInput.inputBuses.add (juce::AudioChannelSet::stereo ());
    EXPECT_FALSE (processor->isBusesLayoutSupported (withInput));

    auto disabledInput = layout;
    disabledInput.inputBuses.add (juce::AudioChannelSet::disabled ());
    EXPECT_TRUE (processor->isBusesLayoutSupported (disabledInput));
}

TEST (ProcessorShell, UndoKeepsTheTwentyFourMostRecentStates)
{
    auto processor = tembrel::test::makeStandaloneProcessor ();
    // Edit i sets 100 + i BPM, so after 30 edits the tempo is 130 and only the last 24 states can
    // be undone; the 6 oldest are dropped.
    for (int i = 1; i <= 30; ++i)
        processor->editProject ([i] (tembrel::Project& p) { p.bpm = 100.0 + i; });
    EXPECT_EQ (processor->edits.undoDepth (), 24u);

    const auto revisionBefore = processor->edits.snapshot ()->revision;
    processor->edits.undo ();
    auto after = processor->edits.snapshot ();
    EXPECT_EQ (after->bpm, 129.0);
    // Undo moves the revision forward by one rather than back to an older number.
    EXPECT_EQ (after->revision, revisionBefore + 1);

    for (int i = 0; i < 23; ++i)
        processor->edits.undo ();
    // 24 undos in all reach the state after edit 6 (106 BPM); the depth is then 0, and a further
    // undo changes nothing, not even the revision.
    EXPECT_EQ (processor->edits.undoDepth (), 0u);
    EXPECT_EQ (processor->edits.snapshot ()->bpm, 106.0); // the state before edit 7
    const auto rev = processor->edits.snapshot ()->revision;
    processor->edits.undo ();
    EXPECT_EQ (processor->edits.snapshot ()->revision, rev);
}

TEST (ProcessorShell, UndoNeverRestartsOrReplaysAQueuedSwitch)
{
    auto processor = tembrel::test::makeStandaloneProcessor ();
    processor->editProject ([] (tembrel::Project& p) { p.bpm = 120.0; });
    // Later, the engine itself restarted and queued a switch.
    processor->editProject (
        [] (tembrel::Project& p)
        {
            p.restartCounter += 3;
            p.pendingArmed = true;
            p.pendingPpq = 8.0;
            p.pendingQueueId = 9;
        });
    processor->edits.undo ();
    processor->edits.undo ();
    auto p = processor->edits.snapshot ();
    // Two undos bring the tempo back to the default 108, but the restart counter and the pending
    // switch written by the second edit stay as they were. Undo therefore neither moves the
    // restart count back nor drops or replays the queued switch.
    EXPECT_EQ (p->bpm, 108.0);
    EXPECT_EQ (p->restartCounter, 3);
    EXPECT_TRUE (p->pendingArmed);
    EXPECT_EQ (p->pendingPpq, 8.0);
    EXPECT_EQ (p->pendingQueueId, 9);
}

TEST (ProcessorShell, ScenesStoreAndRecallWithinTheEightSlots)
{
    auto processor = tembrel::test::makeStandaloneProcessor ();
    const auto rev0 = processor->edits.snapshot ()->revision;
    // Slots 8 and -1 lie outside the eight slots: storing or loading there is ignored and the
    // revision does not move.
    processor->edits.storeScene (8);
    processor->edits.storeScene (-1);
    processor->edits.loadScene (8);
    EXPECT_EQ (processor->edits.snapshot ()->revision, rev0);

    processor->edits.storeScene (2);
    processor->editProject ([] (tembrel::Project& p) { p.lanes[0].enabled = false; });
    processor->edits.loadScene (5); // empty slot: lanes stay, revision rises
    auto p = processor->edits.snapshot ();
    EXPECT_FALSE (p->lanes[0].enabled);
    // Three revisions: the store in slot 2, the lane edit, and the load of empty slot 5, which
    // changes no lane and keeps scene 2 as current.
    EXPECT_EQ (p->revision, rev0 + 3);
    EXPECT_EQ (p->scene, 2);

    processor->edits.loadScene (2);
    p = processor->edits.snapshot ();
    EXPECT_TRUE (p->lanes[0].enabled);
    EXPECT_TRUE (p->sceneSlots[2].used);
    EXPECT_EQ (p->scene, 2);
}

TEST (ProcessorShell, PreviewLaneSetsTheRequestWithDefaults)
{
    auto processor = tembrel::test::makeStandaloneProcessor ();
    processor->engine.previewVelocity = 12;
    // previewLane sets the lane request and resets the other fields, so the velocity of 12 set
    // just before is replaced by 100.
    processor->engine.previewLane (7);
    EXPECT_EQ (processor->engine.previewLaneRequest.load (), 7);
    EXPECT_EQ (processor->engine.previewVelocity.load (), 100);
    EXPECT_EQ (processor->engine.previewArticulation.load (), 0);
    EXPECT_EQ (processor->engine.previewSample.load (), nullptr);
}
