/*
 * Checks the engine's transport and output stage: how each audio block advances or resets the
 * position and answers restart, hold, stop and preview requests. Further checks cover how blocks
 * follow a host play head and keep levels finite. Most checks drive a processor through OfflineRig
 * block by block and read the engine's atomics, while a few call decideTransport, outputGain and
 * softClip directly. soundingVoices and anyNoteOwed read the voice rack and the pending note-offs
 * through AudioEngineTestAccess. The long-run check compares every position with ExactTimeline,
 * which works it out from integer ratios.
 */
#include "engine/HostTransport.h"
#include "engine/OutputStage.h"
#include "support/FakePlayHead.h"
#include "support/OfflineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace tembrel;
using tembrel::test::FakePlayHead;
using tembrel::test::makeLane;
using tembrel::test::NoteMessage;
using tembrel::test::OfflineRig;

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

// Counts the voices in the engine's rack that are marked sounding.
int soundingVoices (TembrelProcessor& processor)
{
    int n = 0;
    for (const auto& voice : AudioEngineTestAccess::rack (processor.engine).voices)
        n += voice.sounding ? 1 : 0;
    return n;
}

// A pending note-off time of 0 or more means a note-off is still owed; negative entries do not
// count.
bool anyNoteOwed (TembrelProcessor& processor)
{
    for (auto when : AudioEngineTestAccess::pendingNoteOffs (processor.engine))
        if (when >= 0)
            return true;
    return false;
}
} // namespace

TEST (Transport, InternalPositionAdvancesPerBlock)
{
    // At 48 kHz, 480-sample blocks and 120 BPM, one block advances 480 × 120 / (60 × 48,000) =
    // 0.02 beat.
    OfflineRig rig (tembrel::test::makeStandaloneProcessor(), 48000.0, 480);
    auto& p = *rig.processor;
    tembrel::test::setLanes (p, 120.0, {makeLane (1, 3, 16, {0, 1})});
    p.engine.internalPlaying = true;

    // 0.02 beat per block of 480 samples at 120 BPM: block 13 starts at 0.24, block 14 at 0.26.
    for (int block = 1; block <= 14; ++block)
    {
        rig.block (480);
        // currentPpq reports the position at the start of the block just run, so block 1 reads 0.
        EXPECT_NEAR (p.engine.currentPpq.load(), 0.02 * (block - 1), 1.0e-12) << block;
        // currentStep is the sixteenth at the block start: 0.24 × 4 = 0.96 stays on step 0, while
        // 0.26 × 4 = 1.04 moves to step 1.
        EXPECT_EQ (p.engine.currentStep.load(), block < 14 ? 0 : 1) << block;
        EXPECT_EQ (p.engine.currentBpm.load(), 120.0);
        EXPECT_TRUE (p.engine.audioPlaying.load());
        EXPECT_TRUE (p.engine.audioRunning.load());
        EXPECT_EQ (p.engine.blocksRun.load(), block);
    }

    // Stopping: the first stopped block cuts the voices and the owed notes at sample 0.
    ASSERT_GT (soundingVoices (p), 0);
    // The next block is the first stopped one and carries any owed note-offs. The zero-length
    // block after it has nothing left to send.
    p.engine.internalPlaying = false;
    rig.block (480);
    const auto stopped = rig.block (0);
    EXPECT_TRUE (stopped.empty());
    // While stopped, the step reads -1.
    EXPECT_EQ (p.engine.currentStep.load(), -1);
    EXPECT_FALSE (p.engine.audioPlaying.load());
    EXPECT_EQ (soundingVoices (p), 0);
    EXPECT_FALSE (anyNoteOwed (p));

    // The next start begins again at beat 0.
    p.engine.internalPlaying = true;
    rig.block (480);
    // Playing resumes from beat 0, not from where it stopped.
    EXPECT_EQ (p.engine.currentPpq.load(), 0.0);
    EXPECT_EQ (p.engine.currentStep.load(), 0);
}

TEST (Transport, StopSendsOwedNoteOffsAtSampleZero)
{
    OfflineRig rig (tembrel::test::makeStandaloneProcessor());
    auto& p = *rig.processor;
    auto lane = makeLane (1, 3, 16, {0}, 64);
    // A 600 ms gate is 28,800 samples at 48 kHz, so the step 0 note is still owed after the first
    // 512-sample block.
    lane.gate = 600.0f;
    tembrel::test::setLanes (p, 120.0, {lane});
    p.engine.internalPlaying = true;
    rig.block (512);
    p.engine.internalPlaying = false;
    const auto notes = rig.block (512);
    // Rig samples count from the start of the run, so the second block's sample 0 is 512.
    EXPECT_EQ (notes, (std::vector<NoteMessage>{{512, false, 10, 64, 0}}));
}

TEST (Transport, RestartAndHoldRequests)
{
    OfflineRig rig (tembrel::test::makeStandaloneProcessor());
    auto& p = *rig.processor;
    auto lane = makeLane (1, 3, 16, {0}, 64);
    lane.gate = 600.0f;
    tembrel::test::setLanes (p, 120.0, {lane});
    p.engine.internalPlaying = true;
    for (int i = 0; i < 10; ++i)
        rig.block (512);
    // After ten blocks (5,120 samples) the 28,800-sample gate still owes its note-off.
    ASSERT_TRUE (anyNoteOwed (p));

    // A restart request cuts voices and notes but keeps the position while playing.
    p.engine.restartRequested = true;
    const auto notes = rig.block (512);
    EXPECT_FALSE (p.engine.restartRequested.load());
    // The note-off lands at 5,120, the restart block's first sample, and the request flag is
    // cleared once it has been handled.
    EXPECT_EQ (notes, (std::vector<NoteMessage>{{5120, false, 10, 64, 0}}));
    EXPECT_EQ (soundingVoices (p), 0);
    // The position is still the block start: 5,120 samples at 24,000 samples per beat.
    EXPECT_NEAR (p.engine.currentPpq.load(), 5120.0 / 24000.0, 1.0e-12);
    EXPECT_TRUE (p.engine.audioPlaying.load());

    // A raised restart counter starts the pattern again from beat 0.
    p.editProject ([] (Project& project) { project.restartCounter += 1; });
    rig.block (512);
    EXPECT_EQ (p.engine.currentPpq.load(), 0.0);
    EXPECT_EQ (p.engine.currentStep.load(), 0);

    // Held: the transport stays silent until a block is seen stopped.
    p.engine.holdUntilStop = true;
    // With holdUntilStop set, even a playing transport stays silent.
    rig.block (512);
    EXPECT_FALSE (p.engine.audioPlaying.load());
    EXPECT_TRUE (p.engine.holdUntilStop.load());
    p.engine.internalPlaying = false;
    // One stopped block clears the hold, and the next playing block plays again.
    rig.block (512);
    EXPECT_FALSE (p.engine.holdUntilStop.load());
    p.engine.internalPlaying = true;
    rig.block (512);
    EXPECT_TRUE (p.engine.audioPlaying.load());
}

TEST (Transport, EmptyBlockAndMonoBufferChangeNothing)
{
    OfflineRig rig (tembrel::test::makeStandaloneProcessor());
    auto& p = *rig.processor;
    p.engine.internalPlaying = true;
    rig.block (512);
    const auto ppq = p.engine.currentPpq.load();
    const auto step = p.engine.currentStep.load();

    // The stereo buffer has 0 samples and the mono one has 256. After either block the position,
    // the sample clock at 512 and blocksRun at 1 are all expected unchanged.
    for (int channels : {2, 1})
    {
        juce::AudioBuffer<float> buffer (channels, channels == 2 ? 0 : 256);
        buffer.clear();
        if (channels == 1)
            buffer.setSample (0, 3, 0.5f);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 0);

        // The stop flag is consumed by the block, but the lane 3 preview request is left pending.
        p.engine.stopPreviewRequest = true;
        p.engine.previewLane (3);
        p.processBlock (buffer, midi);

        // The incoming note-on is removed from the MIDI buffer.
        EXPECT_TRUE (midi.isEmpty()) << channels;
        if (channels == 1)
        {
            EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
        }
        EXPECT_FALSE (p.engine.stopPreviewRequest.load()) << channels;
        EXPECT_EQ (p.engine.previewLaneRequest.load(), 3) << channels;
        EXPECT_EQ (AudioEngineTestAccess::sampleClock (p.engine), 512) << channels;
        EXPECT_EQ (p.engine.blocksRun.load(), 1) << channels;
        EXPECT_EQ (p.engine.currentPpq.load(), ppq);
        EXPECT_EQ (p.engine.currentStep.load(), step);
    }
}

TEST (Transport, UnusableSampleRateRendersNothing)
{
    for (double rate : {0.0, -48000.0, notANumber})
    {
        // A zero, negative or NaN rate makes the callback output silence and no notes, without
        // counting the block or moving the sample clock.
        OfflineRig rig (tembrel::test::makeStandaloneProcessor(), rate);
        auto& p = *rig.processor;
        p.engine.internalPlaying = true;
        const auto notes = rig.block (512);
        EXPECT_TRUE (notes.empty()) << rate;
        EXPECT_EQ (rig.buffer.getMagnitude (0, 0, 512), 0.0f) << rate;
        EXPECT_EQ (AudioEngineTestAccess::sampleClock (p.engine), 0) << rate;
        EXPECT_FALSE (p.engine.audioRunning.load()) << rate;
        EXPECT_EQ (p.engine.blocksRun.load(), 0) << rate;
    }
}

TEST (Transport, OutputStageNeverPassesANonFiniteGain)
{
    // The cases show the product where both values are finite. A non-finite first value stands in
    // as 0.75, so infinity with 2 gives 1.5. A NaN second value with a first value of 1 gives 1. A
    // product that overflows float, 1.5 × 3e38, gives 0.
    EXPECT_FLOAT_EQ (outputGain (0.5f, 2.0f), 1.0f);
    EXPECT_FLOAT_EQ (outputGain (std::numeric_limits<float>::quiet_NaN(), 1.0f), 0.75f);
    EXPECT_FLOAT_EQ (outputGain (std::numeric_limits<float>::infinity(), 2.0f), 1.5f);
    EXPECT_FLOAT_EQ (outputGain (1.0f, std::numeric_limits<float>::quiet_NaN()), 1.0f);
    EXPECT_FLOAT_EQ (outputGain (1.5f, 3.0e38f), 0.0f);

    // A restored state can carry a "master" of NaN: the output stays finite and so does the peak.
    OfflineRig rig (tembrel::test::makeStandaloneProcessor());
    auto& p = *rig.processor;
    // The NaN is stored straight into the raw parameter value.
    p.parameters.getRawParameterValue ("master")->store (std::numeric_limits<float>::quiet_NaN());
    p.engine.internalPlaying = true;
    for (int i = 0; i < 20; ++i)
    {
        rig.block (512);
        // Every sample of both channels must be finite, in each of the 20 blocks.
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < 512; ++s)
                ASSERT_TRUE (std::isfinite (rig.buffer.getSample (ch, s))) << i;
        ASSERT_TRUE (std::isfinite (p.engine.outputPeak.load()));
    }
}

TEST (Transport, SoftClipFollowsTanhAndReportsThePeak)
{
    // A sweep across both branches of the curve and past saturation, with a length that leaves a short last run.
    std::vector<float> input;
    // Steps of 0.0137 from -12 to 12 cover both signs and the flat part of tanh.
    for (float x = -12.0f; x <= 12.0f; x += 0.0137f)
        input.push_back (x);
    input.insert (input.end(), {0.0f, -0.0f, 1.0e-30f, 0.62499f, 0.625f, 3.0e38f, -3.0e38f,
                                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()});
    // A length that is not a multiple of 8 leaves a final run shorter than eight samples after the
    // full groups.
    ASSERT_NE (input.size() % 8, 0u);

    for (const float gain : {1.0f, 0.75f, 2.5f})
    {
        auto channel = input;
        float expectedPeak = 0.0f;
        const float peak = softClip (channel.data(), (int) channel.size(), gain);
        for (size_t i = 0; i < input.size(); ++i)
        {
            const float expected = std::tanh (input[i] * gain);
            // The tolerance is relative, 4e-7 of the expected magnitude, with a floor of 4e-10
            // near zero.
            ASSERT_NEAR (channel[i], expected, 4.0e-7f * std::max (1.0e-3f, std::fabs (expected))) << input[i];
            expectedPeak = std::max (expectedPeak, std::fabs (channel[i]));
        }
        // The returned peak must equal the largest magnitude written, and the ends of the sweep
        // and the infinities saturate it to exactly 1.
        EXPECT_EQ (peak, expectedPeak);
        EXPECT_EQ (peak, 1.0f);
    }

    // A NaN stays a NaN and never becomes the peak.
    float withNaN[3] = {0.5f, std::numeric_limits<float>::quiet_NaN(), -0.25f};
    // The NaN is skipped for the peak; tanh(0.5) ≈ 0.462 exceeds |tanh(-0.25)|, so the result is
    // tanh(0.5).
    EXPECT_FLOAT_EQ (softClip (withNaN, 3, 1.0f), std::tanh (0.5f));
    EXPECT_TRUE (std::isnan (withNaN[1]));
}

TEST (Transport, PreviewRequestsPlayOneHitAndStopRequestsEndThem)
{
    OfflineRig rig (tembrel::test::makeStandaloneProcessor());
    auto& p = *rig.processor;
    auto silent = makeLane (1, 3, 16, {});
    silent.routeInternal = false; // a preview sounds even without the internal route
    tembrel::test::setLanes (p, 120.0, {silent});

    // Lanes -1, 80 and 1000 are outside the lanes. Each request is consumed, reset to -1, and
    // starts no voice.
    for (int lane : {-1, 80, 1000})
    {
        p.engine.previewLaneRequest = lane;
        rig.block (512);
        EXPECT_EQ (p.engine.previewLaneRequest.load(), -1) << lane;
        EXPECT_EQ (soundingVoices (p), 0) << lane;
    }

    p.engine.previewVelocity = 64;
    p.engine.previewArticulation = 2;
    // A valid request starts one preview voice, with velocity 64 scaled to 64/127 and articulation
    // 2.
    p.engine.previewLaneRequest = 0;
    rig.block (512);
    ASSERT_EQ (soundingVoices (p), 1);
    const auto& voice = AudioEngineTestAccess::rack (p.engine).voices[0];
    EXPECT_TRUE (voice.isPreview);
    EXPECT_EQ (voice.laneIndex, 0);
    EXPECT_EQ (voice.hitArticulation, 2);
    EXPECT_EQ (voice.velocityGain, 64.0f / 127.0f);
    EXPECT_TRUE (rig.all.empty()); // previews send no MIDI

    // A stop request ends the preview voice and is cleared in the same block.
    p.engine.stopPreviewRequest = true;
    rig.block (512);
    EXPECT_EQ (soundingVoices (p), 0);
    EXPECT_FALSE (p.engine.stopPreviewRequest.load());
}

//==============================================================================
// Host sync

TEST (HostSync, TempoIsTakenOnlyWithinLimits)
{
    struct Case
    {
        juce::Optional<double> hostBpm;
        double expected;
    };
    // Host tempos from 20 to 400 BPM inclusive are taken. Anything outside, NaN, infinite or
    // absent falls back to 100, the tempo passed first to decideTransport.
    const Case cases[]{{20.0, 20.0},        {400.0, 400.0},    {19.99, 100.0}, {400.01, 100.0},
                       {notANumber, 100.0}, {infinite, 100.0}, {{}, 100.0},    {133.0, 133.0}};
    for (const auto& c : cases)
    {
        const auto decision = [&]
        {
            FakePlayHead head;
            head.set (c.hostBpm, 8.0, true);
            return decideTransport (100.0, 0.0, false, true, &head, 48000.0);
        }();
        EXPECT_EQ (decision.bpm, c.expected) << (c.hostBpm ? *c.hostBpm : -1.0);
        EXPECT_TRUE (decision.plays);
        // The start position comes from the host's beat, 8.
        EXPECT_EQ (decision.startPpq, 8.0);
        EXPECT_FALSE (decision.hostPositionMissing);
    }

    // The same through the callback of a hosted processor.
    OfflineRig rig (tembrel::test::makeHostedProcessor());
    FakePlayHead head;
    rig.processor->setPlayHead (&head);
    tembrel::test::setLanes (*rig.processor, 100.0, {makeLane (1, 3, 16, {0})});
    for (const auto& c : cases)
    {
        head.set (c.hostBpm, 0.0, false);
        rig.block (512);
        EXPECT_EQ (rig.processor->engine.currentBpm.load(), c.expected);
    }
}

TEST (HostSync, MissingPositionSilencesTheBlock)
{
    struct Case
    {
        const char* name;
        bool hasHead, hasPosition;
        juce::Optional<double> bpm, ppq;
        bool hostPlaying;
        bool plays, missing;
        double bpmUsed;
    };
    // Without a head, without a position, or without a finite beat, the block is silent and the
    // position counts as missing; a host tempo is still used when only the beat is unusable. A
    // stopped host is silent but not missing.
    const Case cases[]{
        {"no play head", false, false, {}, {}, true, false, true, 100.0},
        {"no position", true, false, {}, {}, true, false, true, 100.0},
        {"tempo without beat", true, true, 90.0, {}, true, false, true, 90.0},
        {"beat not finite", true, true, 90.0, notANumber, true, false, true, 90.0},
        {"host stopped", true, true, 90.0, 4.0, false, false, false, 90.0},
        {"host playing", true, true, 90.0, 4.0, true, true, false, 90.0},
    };
    for (const auto& c : cases)
    {
        OfflineRig rig (tembrel::test::makeHostedProcessor());
        auto& p = *rig.processor;
        FakePlayHead head;
        if (c.hasPosition)
            head.set (c.bpm, c.ppq, c.hostPlaying);
        if (c.hasHead)
            p.setPlayHead (&head);
        tembrel::test::setLanes (p, 100.0, {makeLane (1, 3, 16, {0})});
        p.engine.internalPlaying = true; // the own transport counts for nothing under host sync

        rig.block (512);
        EXPECT_EQ (p.engine.audioPlaying.load(), c.plays) << c.name;
        EXPECT_EQ (p.engine.hostPositionMissing.load(), c.missing) << c.name;
        EXPECT_EQ (p.engine.currentBpm.load(), c.bpmUsed) << c.name;
        if (c.plays)
        {
            // At 100 BPM the host's beat 4 is step 16. Sixteen steps are 4 beats, so beat 4 starts
            // a cycle and step 0 sounds once.
            EXPECT_EQ (p.engine.currentPpq.load(), 4.0) << c.name;
            EXPECT_EQ (p.engine.currentStep.load(), 16) << c.name;
            EXPECT_EQ (rig.notesOf (36).size(), 1u) << c.name; // step 0 of the 4-beat cycle
        }
    }
}

TEST (HostSync, JumpsBeyondAThousandthOfABeatReset)
{
    struct Case
    {
        double deviation;
        bool resets;
    };
    // A deviation of 0.0009 beat stays inside the 0.001 limit, while 0.0011 lies past it in either
    // direction.
    for (const auto& c :
         {Case{0.0, false}, Case{0.0009, false}, Case{-0.0009, false}, Case{0.0011, true}, Case{-0.0011, true}})
    {
        OfflineRig rig (tembrel::test::makeHostedProcessor());
        auto& p = *rig.processor;
        FakePlayHead head;
        p.setPlayHead (&head);
        auto lane = makeLane (1, 3, 16, {0}, 64);
        lane.gate = 600.0f;
        tembrel::test::setLanes (p, 120.0, {lane});

        // Blocks of 375 samples are exactly 1/64 beat at 120 BPM.
        double ppq = 0.0;
        // Three blocks of 1/64 beat each, with the reported position exactly on the expected
        // continuation.
        for (int i = 0; i < 3; ++i, ppq += 1.0 / 64.0)
        {
            head.set (120.0, ppq, true);
            rig.block (375);
        }
        ASSERT_TRUE (anyNoteOwed (p));
        ASSERT_GT (soundingVoices (p), 0);

        // The fourth block's beat is moved by the case's deviation from where the previous block
        // ended.
        head.set (120.0, ppq + c.deviation, true);
        const auto notes = rig.block (375);
        // A reset cuts the owed note at the block's first sample, 3 × 375 = 1,125.
        const bool noteCut =
            std::find (notes.begin(), notes.end(), NoteMessage{3 * 375, false, 10, 64, 0}) != notes.end();
        EXPECT_EQ (noteCut, c.resets) << c.deviation;
        EXPECT_EQ (anyNoteOwed (p), !c.resets) << c.deviation;
        EXPECT_EQ (soundingVoices (p) == 0, c.resets) << c.deviation;
        // The origin stays 0 whether or not the jump resets.
        EXPECT_EQ (p.engine.originPpq.load(), 0.0);
    }
}

TEST (HostSync, StandaloneNeverConsultsTheHost)
{
    OfflineRig rig (tembrel::test::makeStandaloneProcessor());
    auto& p = *rig.processor;
    FakePlayHead head;
    head.set (60.0, 32.0, true);
    p.setPlayHead (&head);
    // The audio-side project has hostSync on, yet the standalone processor never reads the play
    // head.
    ASSERT_TRUE (AudioEngineTestAccess::audioProject (p.engine).hostSync);

    p.engine.internalPlaying = true;
    rig.block (512);
    rig.block (512);
    EXPECT_EQ (head.calls, 0);
    EXPECT_FALSE (p.engine.hostPositionMissing.load());
    // Tempo and position come from the project and the processor's own transport: 108 BPM, and
    // after one 512-sample block 512 × 108 / 2,880,000 = 0.0192 beat.
    EXPECT_EQ (p.engine.currentBpm.load(), 108.0);
    EXPECT_NEAR (p.engine.currentPpq.load(), 512 * 108.0 / (60.0 * 48000.0), 1.0e-12);
}

TEST (HostSync, StoppedHostKeepsTheLastPosition)
{
    OfflineRig rig (tembrel::test::makeHostedProcessor());
    auto& p = *rig.processor;
    FakePlayHead head;
    p.setPlayHead (&head);
    tembrel::test::setLanes (p, 120.0, {makeLane (1, 3, 16, {0})});

    head.set (120.0, 2.0, true);
    rig.block (375);
    // The head stays attached but has no position to report.
    head.position = {}; // the host stops answering
    rig.block (375);
    EXPECT_TRUE (p.engine.hostPositionMissing.load());
    // The position stays where the first block ended: beat 2 plus its 375 samples, 1/64 beat. The
    // step reads -1, as when stopped.
    EXPECT_EQ (p.engine.currentPpq.load(), 2.0 + 1.0 / 64.0);
    EXPECT_EQ (p.engine.currentStep.load(), -1);
}

//==============================================================================
// Positions over long runs

namespace
{
/** The exact timeline of a run whose tempo changes once, on a whole beat: tempos are whole quarters of a beat per
    minute, so every position and every sixteenth's sample is a ratio of integers. */
struct ExactTimeline
{
    // rate is in samples per second. quarterBpm is four times the tempo, so 97 BPM is 388.
    // changeSample stays at the int64 maximum until a change is recorded.
    int64_t rate;
    int quarterBpm, changedQuarterBpm;
    int64_t changeSample = std::numeric_limits<int64_t>::max();
    int64_t changeBeat = 0;

    /** The position at sample s, rounded once from the exact value (after the change: the whole beat of the
        change plus the rest, as the transport's tempo segment gives it). */
    double position (int64_t s) const
    {
        // s × quarterBpm / (240 × rate) is s × BPM / (60 × rate) beats, so at 48 kHz and a
        // quarterBpm of 480, sample 24,000 is beat 1. The integer product is exact and is rounded
        // only in the final division.
        if (s < changeSample)
            return (double) (s * quarterBpm) / (double) (240 * rate);
        return (double) changeBeat + (double) ((s - changeSample) * changedQuarterBpm) / (double) (240 * rate);
    }

    /** The sample at which sixteenth k sounds: the first whole sample at or before its exact time. */
    int64_t sixteenthSample (int64_t k) const
    {
        // k × 60 × rate / quarterBpm is k sixteenths of 15 × rate / BPM samples each, floored by
        // integer division. At 11,025 Hz and 97 BPM, sixteenth 1 is 661,500 / 388 ≈ 1,704.9, so it
        // falls on sample 1,704.
        if (k < changeBeat * 4 || changeSample == std::numeric_limits<int64_t>::max())
            return k * 60 * rate / quarterBpm;
        return changeSample + (k - changeBeat * 4) * 60 * rate / changedQuarterBpm;
    }
};
} // namespace

TEST (Transport, PositionsAreDerivedFromTheSampleCountOverHours)
{
    struct Case
    {
        int64_t rate;
        int quarterBpm, changedQuarterBpm; // 4 x beats per minute
        int blockSize;
        double minutes;
    };
    // Low rates keep hours of blocks cheap to render; the drift of a summed position grows with the blocks.
    const Case cases[]{
        {48000, 480, 388, 480, 20.0},  // 120 BPM, then 97
        {11025, 388, 533, 77, 45.0},   // 97 BPM, then 133.25
        {11025, 1197, 510, 129, 60.0}, // 299.25 BPM, then 127.5
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.quarterBpm / 4.0) + " BPM, blocks of " +
                      juce::String (c.blockSize));
        OfflineRig rig (tembrel::test::makeStandaloneProcessor(), (double) c.rate, c.blockSize);
        auto& p = *rig.processor;
        auto lane = makeLane (1, 3, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 60);
        lane.routeInternal = false; // MIDI only: the run is about time, not sound
        lane.routeMidi = true;
        // A 1 ms gate keeps each note-off well inside its sixteenth.
        lane.gate = 1.0f;
        tembrel::test::setLanes (p, c.quarterBpm / 4.0, {lane});
        p.parameters.getRawParameterValue ("dry")->store (1.0f);
        p.engine.internalPlaying = true;

        ExactTimeline timeline{c.rate, c.quarterBpm, c.changedQuarterBpm};
        // At 48 kHz, 20 minutes in blocks of 480 samples are 120,000 blocks.
        const auto totalBlocks = (int64_t) (c.minutes * 60.0 * (double) c.rate / c.blockSize);
        for (int64_t block = 0; block < totalBlocks; ++block)
        {
            const int64_t start = block * c.blockSize;
            // Past half the run, the tempo changes at the first block that starts on a whole beat.
            if (block > totalBlocks / 2 && timeline.changeSample > start && (start * c.quarterBpm) % (240 * c.rate) == 0)
            {
                // A block start is a whole beat when start × quarterBpm divides evenly by 240 ×
                // rate. That beat is kept, so positions after the change count on from it.
                timeline.changeSample = start;
                timeline.changeBeat = start * c.quarterBpm / (240 * c.rate);
                p.editProject ([&] (Project& project) { project.bpm = c.changedQuarterBpm / 4.0; });
            }
            rig.block (c.blockSize);
            // Exact equality over hours: at every block start, the engine's position must match
            // the value rounded once from the sample count.
            ASSERT_EQ (p.engine.currentPpq.load(), timeline.position (start)) << "block " << block;
            // The step is the floor of four times the position.
            ASSERT_EQ (p.engine.currentStep.load(), (int32_t) std::floor (timeline.position (start) * 4.0)) << block;
        }
        ASSERT_LT (timeline.changeSample, totalBlocks * c.blockSize); // the tempo did change

        std::vector<int64_t> expected, played;
        // Every sixteenth whose sample falls before the end of the run is expected once, in order.
        for (int64_t k = 0; timeline.sixteenthSample (k) < totalBlocks * c.blockSize; ++k)
            expected.push_back (timeline.sixteenthSample (k));
        for (const auto& note : rig.all)
            if (note.on)
                played.push_back (note.sample);
        // With every step on, each note-on must be the next sixteenth, at its exact floored
        // sample.
        ASSERT_EQ (played.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ (played[i], expected[i]) << "sixteenth " << i;
    }
}

TEST (HostSync, PositionsTooFarOutStaySilentUntilTheHostReturns)
{
    struct Case
    {
        double ppq;
        bool plays;
    };
    // Up to 2^24 beats the engine schedules sample by sample; a counter that no longer counts whole cycles
    // (2^53 and beyond) must not hang the callback.
    const Case cases[]{{1.0e17, false},     {-1.0e17, false},          {1.0e300, false},
                       {-1.0e300, false},   {1.0e15, false},           {16777216.0 + 4.0, false},
                       {16777216.0, true}, {-16777216.0 + 4.0, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ppq);
        OfflineRig rig (tembrel::test::makeHostedProcessor());
        auto& p = *rig.processor;
        FakePlayHead head;
        p.setPlayHead (&head);
        auto lane = makeLane (1, 3, 4, {0}, 64); // a hit on every beat
        lane.gate = 600.0f;
        tembrel::test::setLanes (p, 120.0, {lane});

        // Playing from beat 0, then the host reports the far position, then it comes back to beat 4.
        head.set (120.0, 0.0, true);
        rig.block (375);
        ASSERT_EQ (rig.all.size(), 1u);

        // The second block reports the far position in place of the expected beat.
        head.set (120.0, c.ppq, true);
        const auto far = rig.block (375);
        // Past 2^24 beats the block is treated as a missing position; 2^24 itself and -2^24 + 4
        // still play.
        EXPECT_EQ (p.engine.audioPlaying.load(), c.plays);
        EXPECT_EQ (p.engine.hostPositionMissing.load(), !c.plays);
        if (c.plays)
        {
            // A whole beat: the jump cuts the old note and the beat's hit sounds at the block's first sample.
            EXPECT_EQ (far, (std::vector<NoteMessage>{{375, false, 10, 64, 0}, {375, true, 10, 64, 100}}));
            EXPECT_EQ (p.engine.currentPpq.load(), c.ppq);
        }
        else
        {
            // Treated as a stop: the owed note ends and nothing sounds.
            EXPECT_EQ (far, (std::vector<NoteMessage>{{375, false, 10, 64, 0}}));
            // The block's output stays silent.
            EXPECT_EQ (rig.buffer.getMagnitude (0, 375), 0.0f);
            EXPECT_EQ (soundingVoices (p), 0);
        }

        // Back at beat 4, a whole beat, playing resumes, and the last message is the hit at the
        // third block's first sample, 750.
        head.set (120.0, 4.0, true);
        const auto back = rig.block (375);
        EXPECT_TRUE (p.engine.audioPlaying.load());
        EXPECT_FALSE (p.engine.hostPositionMissing.load());
        ASSERT_FALSE (back.empty());
        EXPECT_EQ (back.back(), (NoteMessage{750, true, 10, 64, 100}));
    }
}
