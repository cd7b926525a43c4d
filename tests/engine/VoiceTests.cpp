/*
 * Tests the engine's voice pool through EngineRig. Each test builds a fresh rig, enables lanes
 * with an instrument and uid, triggers hits and renders frames. It then inspects the engine's
 * voices, lane states and effect lines directly. The cases cover which buffer a new voice plays,
 * stealing when the pool is full, hihat choking, mute and solo, reading a slower sample, following
 * lanes by uid after they move, and a full reset. Voices are checked by pool index, so the
 * assertions expect successive hits to take voices 0, 1, 2 in order.
 */
#include "EngineRig.h"

#include <gtest/gtest.h>

using namespace tembrel;
using tembrel::test::EngineRig;
using tembrel::test::makeSample;

namespace
{
// A hit with this step index is a preview; the source-order test expects isPreview exactly when
// this value is passed.
constexpr int previewStep = -3;
// Instrument index the choke test uses: articulation 1 rings on, while 0 and 2 cut every ringing
// voice of it.
constexpr int hihat = 5;
} // namespace

TEST (Voices, SourceOrderAndRoute)
{
    const Sample preview = makeSample (48000.0, {1, 1});
    const Sample laneOwn = makeSample (48000.0, {2, 2});
    const Sample imported = makeSample (48000.0, {3, 3});

    struct Case
    {
        const char* name;
        bool routeInternal, laneSample, instrumentSample;
        int stepIndex;
        const Sample* previewSample;
        const Sample* expected; // nullptr: the synthesised buffer; &laneOwn etc. otherwise
        bool starts;
    };
    // Each row gives the route, the lane sample, the instrument sample, the step, the preview
    // sample, the expected buffer and whether a voice starts. The sources rank as follows: a
    // preview's own sample, then the lane's sample, then the instrument's imported sample, then
    // the synthesised buffer. A lane without the internal route starts nothing unless the hit is a
    // preview.
    const Case cases[] = {
        {"preview sample first", true, true, true, previewStep, &preview, &preview, true},
        {"preview without its sample", true, true, true, previewStep, nullptr, &laneOwn, true},
        {"lane sample before instrument", true, true, true, 4, &preview, &laneOwn, true},
        {"instrument sample", true, false, true, -1, nullptr, &imported, true},
        {"synthesised", true, false, false, 0, nullptr, nullptr, true},
        {"no internal route", false, true, true, 0, nullptr, nullptr, false},
        {"preview ignores the route", false, false, false, previewStep, nullptr, nullptr, true},
    };
    for (const auto& c : cases)
    {
        EngineRig rig;
        // Lane 2 plays instrument 7 with uid 42, and its own sample is attached only when the case
        // asks for it.
        auto& lane = rig.enable (2, 7, 42, c.laneSample ? &laneOwn : nullptr);
        lane.routeInternal = c.routeInternal;
        rig.instrumentSamples[7] = c.instrumentSample ? &imported : nullptr;

        // Articulation 3 at velocity 127, so velocityGain must come out at exactly 1.
        rig.hit (2, 3, 127, c.stepIndex, c.previewSample);
        ASSERT_EQ (rig.soundingVoices (), c.starts ? 1 : 0) << c.name;
        if (!c.starts)
            continue;

        const Voice& v = rig.engine->voices[0];
        // The index 7 * 4 + 3 = 31 picks instrument 7, articulation 3 out of synthBuffers.
        const Sample* expected = c.expected ? c.expected : &rig.engine->synthBuffers[7 * 4 + 3];
        EXPECT_EQ (v.buffer, expected) << c.name;
        EXPECT_EQ (v.laneIndex, 2);
        EXPECT_EQ (v.instrumentIndex, 7);
        EXPECT_EQ (v.hitArticulation, 3);
        EXPECT_EQ (v.velocityGain, 1.0f);
        EXPECT_EQ (v.isPreview, c.stepIndex == previewStep) << c.name;
        EXPECT_EQ (v.laneUid, 42);
    }
}

TEST (Voices, EmptySynthesisedBufferLeavesTheVoiceToTheModel)
{
    EngineRig rig (0.0);
    rig.enable (0, 3);
    // Velocity 64 gives a gain of 64/127, about 0.504. With no synthesised buffer the voice still
    // starts, holding a null buffer.
    rig.hit (0, 0, 64);
    EXPECT_EQ (rig.soundingVoices (), 1);
    EXPECT_EQ (rig.engine->voices[0].buffer, nullptr);
    EXPECT_FLOAT_EQ (rig.engine->voices[0].velocityGain, 64.0f / 127.0f);
}

TEST (Voices, FullPoolTakesOverTheLongestSounding)
{
    EngineRig rig;
    // One second of a constant level at 48 kHz, so no voice ends during the one-frame renders
    // below.
    const Sample longSound = makeSample (48000.0, std::vector<float> (48000, 0.01f));
    rig.enable (0, 0, 1, &longSound);

    // Rendering one frame after each hit gives every voice a different age, leaving voice 0 the
    // oldest once the pool is full.
    for (int k = 0; k < numVoices; ++k)
    {
        rig.hit (0);
        rig.render (1);
    }
    ASSERT_EQ (rig.soundingVoices (), numVoices);

    // Voice 0 is the oldest; once replaced, voice 1 is.
    rig.lane (0).uid = 2;
    // The new uid marks voices started from here on. The taken-over slot shows uid 2 and its age
    // restarts at 0.
    rig.hit (0);
    EXPECT_EQ (rig.engine->voices[0].laneUid, 2);
    EXPECT_EQ (rig.engine->voices[0].age, 0.0);
    rig.hit (0);
    EXPECT_EQ (rig.engine->voices[1].laneUid, 2);
    // Only one voice was replaced per hit, so voice 2 still carries the first uid.
    EXPECT_EQ (rig.engine->voices[2].laneUid, 1);

    // Among equal ages the first in pool order goes.
    for (auto& v : rig.engine->voices)
        v.age = 1.0;
    rig.lane (0).uid = 3;
    rig.hit (0);
    EXPECT_EQ (rig.engine->voices[0].laneUid, 3);
    // Taking over a voice keeps the count at numVoices rather than adding one.
    EXPECT_EQ (rig.soundingVoices (), numVoices);
}

TEST (Voices, ClosedHihatChokesEveryRingingHihat)
{
    struct Case
    {
        const char* name;
        int secondInstrument, secondArticulation;
        int expectedSounding;
    };
    const Case cases[] = {
        {"closed cuts open on another lane", hihat, 0, 1},
        {"pedal cuts open", hihat, 2, 1},
        {"open cuts nothing", hihat, 1, 2},
        {"other instruments cut nothing", 6, 0, 2},
    };
    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.enable (0, hihat);
        rig.enable (1, c.secondInstrument);
        // Lane 0 starts the ringing articulation 1 and renders 10 frames, so it is still sounding
        // when the second hit lands.
        rig.hit (0, 1);
        rig.render (10);
        rig.hit (1, c.secondArticulation);
        EXPECT_EQ (rig.soundingVoices (), c.expectedSounding) << c.name;
        // Lane 0's voice should survive only in the cases where nothing was choked.
        int openLeft = 0;
        for (const auto& v : rig.engine->voices)
            openLeft += v.sounding && v.laneIndex == 0 ? 1 : 0;
        EXPECT_EQ (openLeft, c.expectedSounding == 2 ? 1 : 0) << c.name;
    }

    // Previews are choked too.
    EngineRig rig;
    rig.enable (0, hihat);
    // The preview rings first, then a closed hit on the same lane must cut it.
    rig.hit (0, 1, 100, previewStep);
    rig.hit (0, 0);
    EXPECT_EQ (rig.soundingVoices (), 1);
    EXPECT_FALSE (rig.engine->voices[0].isPreview && rig.engine->voices[0].sounding);
}

TEST (Voices, MuteCutsSequencedVoicesButNotPreviews)
{
    EngineRig rig;
    rig.enable (0, 4);
    rig.enable (1, 4);
    // Voice 0 is lane 0's sequenced hit, voice 1 its preview and voice 2 lane 1's hit.
    rig.hit (0);
    rig.hit (0, 0, 127, previewStep);
    rig.hit (1);
    rig.render (64);
    ASSERT_EQ (rig.soundingVoices (), 3);

    rig.lane (0).mute = true;
    // The mute takes effect on the next render and cuts only lane 0's sequenced voice.
    rig.render (1);
    EXPECT_FALSE (rig.engine->voices[0].sounding);
    EXPECT_TRUE (rig.engine->voices[1].sounding);
    EXPECT_TRUE (rig.engine->voices[2].sounding);

    // Soloing lane 0 silences lane 1; the muted, soloed lane stays silent but its preview plays on.
    rig.lane (0).solo = true;
    // Lane 1 is not soloed, so its voice is cut. Lane 0 is still muted, which leaves the preview
    // as the only voice making the nonzero last sample.
    rig.render (1);
    EXPECT_FALSE (rig.engine->voices[2].sounding);
    EXPECT_TRUE (rig.engine->voices[1].sounding);
    EXPECT_NE (rig.left.back (), 0.0f);

    // The preview is the last voice left, so stopping previews empties the pool.
    stopPreviewVoices (*rig.engine);
    EXPECT_EQ (rig.soundingVoices (), 0);
}

TEST (Voices, SlowerSampleIsResampledByTheReadStep)
{
    EngineRig rig;
    const Sample half = makeSample (24000.0, {0.0f, 1.0f, 0.5f, 0.25f, 1.0f});
    rig.enable (0, 0, 0, &half);
    rig.hit (0);
    rig.render (20);

    // Half a frame per output sample; the last frame is only an interpolation partner.
    const float c = 0.70710678f;
    // Output i reads position i/2 with linear interpolation. Output 3 lies halfway between 1 and
    // 0.5, giving 0.75. Output 7 lies between 0.25 and 1, giving 0.625. At output 8 the read
    // reaches the last frame and the voice has ended, so it is 0. The factor c scales every sample
    // alike.
    const float expected[] = {0.0f, 0.5f, 1.0f, 0.75f, 0.5f, 0.375f, 0.25f, 0.625f, 0.0f};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR (rig.left[(size_t) i], expected[i] * c, 1e-6) << i;
    // After 20 frames the voice has passed its last frame and stopped.
    EXPECT_EQ (rig.soundingVoices (), 0);
}

TEST (Voices, RemapFollowsLanesByUid)
{
    EngineRig rig;
    // Four lanes of instrument 4 with uids 10, 11, 0 and 12. Lane 2's uid 0 is the case followed
    // by index.
    rig.enable (0, 4, 10);
    rig.enable (1, 4, 11);
    rig.enable (2, 4, 0);
    rig.enable (3, 4, 12);
    for (int k = 0; k < 4; ++k)
        rig.hit (k);
    // The first remap records the current uids. Rendering then gives every lane a nonzero envelope
    // to trace.
    remapLanes (*rig.engine, rig.project->lanes);
    rig.render (256);
    for (int k = 0; k < 4; ++k)
        ASSERT_NE (rig.engine->laneStates[k].envelope, 0.0f) << k;
    const LaneState before[] = {rig.engine->laneStates[0], rig.engine->laneStates[1], rig.engine->laneStates[2],
                                rig.engine->laneStates[3]};

    // Lane uid 10 moves to index 5, uid 11 disappears, the uid-0 lane stays, uid 12 is disabled.
    auto& lanes = rig.project->lanes;
    // Copying lane 0 to index 5 moves uid 10. Renaming uid 11 to 99 makes a different lane, and
    // disabling lane 3 drops uid 12.
    lanes[5] = lanes[0];
    lanes[0] = Lane{};
    lanes[1].uid = 99;
    lanes[3].enabled = false;
    remapLanes (*rig.engine, lanes);

    const auto& e = *rig.engine;
    // Lane state travels with uid 10 to index 5, y1Left included. The uid-0 lane keeps its state
    // at index 2.
    EXPECT_EQ (e.laneStates[5].envelope, before[0].envelope);
    EXPECT_EQ (e.laneStates[5].y1Left, before[0].y1Left);
    EXPECT_EQ (e.laneStates[2].envelope, before[2].envelope);
    for (int k : {0, 1, 3})
        EXPECT_EQ (e.laneStates[k].envelope, 0.0f) << k;
    // laneUids holds 99 for the renamed lane and 0 for empty or disabled indices.
    const int expectedUids[] = {0, 99, 0, 0, 0, 10};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (e.laneUids[k], expectedUids[k]) << k;

    // Voice 0 follows uid 10 to lane 5 and the uid-0 voice keeps lane 2. The voices of uids 11 and
    // 12 stop.
    EXPECT_TRUE (e.voices[0].sounding);
    EXPECT_EQ (e.voices[0].laneIndex, 5);
    EXPECT_FALSE (e.voices[1].sounding);
    EXPECT_TRUE (e.voices[2].sounding);
    EXPECT_EQ (e.voices[2].laneIndex, 2);
    EXPECT_FALSE (e.voices[3].sounding);

    // A uid-0 voice whose lane is disabled stops.
    lanes[2].enabled = false;
    remapLanes (*rig.engine, lanes);
    EXPECT_FALSE (e.voices[2].sounding);
}

TEST (Voices, ResetSilencesEverythingAndKeepsLineSizes)
{
    EngineRig rig;
    // Full delay and reverb on the lane make rendering write into the effect lines and advance
    // reverbCounter.
    rig.enable (0, 4, 7).delay = 1.0f;
    rig.lane (0).reverb = 1.0f;
    rig.hit (0);
    remapLanes (*rig.engine, rig.project->lanes);
    rig.render (1000);
    ASSERT_NE (rig.engine->reverbCounter, 0u);

    // Reset must clear voices, lane uids, lane states, the delay index and the reverb counter, and
    // zero every line.
    resetEngineState (*rig.engine);
    const auto& e = *rig.engine;
    EXPECT_EQ (rig.soundingVoices (), 0);
    EXPECT_EQ (e.voices[0].buffer, nullptr);
    EXPECT_EQ (e.voices[0].laneUid, 0);
    EXPECT_EQ (e.laneUids[0], 0);
    EXPECT_EQ (e.laneStates[0].envelope, 0.0f);
    EXPECT_EQ (e.delayIndex, 0u);
    EXPECT_EQ (e.reverbCounter, 0u);
    // Reset zeroes the lines but keeps the delay line at 100801 samples.
    EXPECT_EQ (e.delayLeft.size (), 100801u);
    for (const auto* line : {&e.delayLeft, &e.delayRight, &e.reverbA, &e.reverbB})
        for (float v : *line)
            ASSERT_EQ (v, 0.0f);
}
