/*
 * Checks how scheduleSteps turns a project's lanes into hits for one block, and how those hits
 * reach MIDI and voices through the processor's audio callback. The first group calls
 * scheduleSteps directly through the local schedule helper. That helper reduces each event to its
 * sample, lane and step, and the results are compared with hand-worked sample positions. The
 * second group drives a playing standalone processor through OfflineRig and compares the note
 * messages the rig records. A BlockTiming holds the block's start beat, its tempo and its sample
 * rate, and the origin argument is the beat from which pattern cycles are counted.
 */
#include "engine/StepScheduler.h"
#include "support/OfflineRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>

using namespace tembrel;
using tembrel::test::makeLane;
using tembrel::test::NoteMessage;
using tembrel::test::OfflineRig;

namespace
{
// One scheduled event cut down to the fields these checks compare; operator== lets a whole vector
// of hits be checked with one EXPECT_EQ, in the order scheduleSteps wrote them.
struct Hit
{
    int sample, lane, step;
    bool operator== (const Hit& o) const { return sample == o.sample && lane == o.lane && step == o.step; }
};

// Lets gtest print hits readably when a vector comparison fails.
std::ostream& operator<< (std::ostream& os, const Hit& h)
{
    return os << "{" << h.sample << ", lane " << h.lane << ", step " << h.step << "}";
}

/** Every sequenced hit of one scheduling call over [first, first + count). */
std::vector<Hit> schedule (const Project& project, int first, int count, double origin, BlockTiming timing)
{
    // The storage is static, so every call reuses the same maxBlockEvents entries. The list starts
    // at count 0, and scheduleSteps raises count for each event it writes, which bounds the loop
    // below.
    static BlockEvent storage[maxBlockEvents];
    BlockEventList list{storage, 0, maxBlockEvents};
    scheduleSteps (project, first, count, origin, timing, list);

    std::vector<Hit> hits;
    for (int i = 0; i < list.count; ++i)
    {
        // Every sequenced event is expected to leave hitVelocity and hitArticulation at 0, so this
        // check runs for each returned hit.
        EXPECT_EQ (storage[i].hitVelocity, 0);
        EXPECT_EQ (storage[i].hitArticulation, 0);
        hits.push_back ({storage[i].sampleOffset, storage[i].laneIndex, storage[i].stepIndex});
    }
    return hits;
}

std::unique_ptr<Project> emptyProject()
{
    auto p = std::make_unique<Project>();
    return p;
}

// Playing from construction, so the first block the rig runs starts at beat 0 and schedules hits.
std::unique_ptr<TembrelProcessor> playingProcessor()
{
    auto processor = tembrel::test::makeStandaloneProcessor();
    processor->engine.internalPlaying = true;
    return processor;
}
} // namespace

TEST (StepScheduling, LanesOfDifferentLengthsLoopOnTheirOwnAndMeetAgain)
{
    auto project = emptyProject();
    project->lanes[0] = makeLane (1, 3, 12, {0});
    project->lanes[1] = makeLane (2, 3, 16, {0});

    // 120 BPM at 48 kHz: a beat is 24,000 samples; one call covers beats 0 to 12 inclusive.
    const auto hits = schedule (*project, 0, 12 * 24000 + 1, 0.0, {0.0, 120.0, 48000.0});
    // Each step is a sixteenth, 0.25 beat. Lane 0's 12 steps loop every 3 beats (72,000 samples)
    // and lane 1's 16 steps loop every 4 beats (96,000), so both hit at sample 0 and again at
    // 288,000, beat 12. The hits come grouped by lane.
    const std::vector<Hit> expected{{0, 0, 0}, {72000, 0, 0}, {144000, 0, 0}, {216000, 0, 0}, {288000, 0, 0},
                                    {0, 1, 0}, {96000, 1, 0}, {192000, 1, 0}, {288000, 1, 0}};
    EXPECT_EQ (hits, expected);
}

TEST (StepScheduling, AHitOnABlockBoundaryBelongsToTheLaterBlock)
{
    auto project = emptyProject();
    project->lanes[0] = makeLane (1, 3, 16, {1});

    // Blocks of 375 samples are 1/64 beat at 120 BPM and 48 kHz; step 1 sits at beat 0.25.
    const BlockTiming before{0.25 - 0.015625, 120.0, 48000.0};
    const BlockTiming at{0.25, 120.0, 48000.0};
    // That block covers beats 0.234375 up to 0.25; the hit at 0.25 lies on its open end and is
    // left out.
    EXPECT_TRUE (schedule (*project, 0, 375, 0.0, before).empty());
    // The next block starts at 0.25 and takes the hit at its sample 0, so a hit on a boundary is
    // scheduled once.
    EXPECT_EQ (schedule (*project, 0, 375, 0.0, at), (std::vector<Hit>{{0, 0, 1}}));
}

TEST (StepScheduling, OffsetsAreMillisecondsAtTheBlockTempo)
{
    struct Case
    {
        double bpm;
        float offsetMs;
        int step;
        int expectedSample; // from the origin, first cycle on or after 0
    };
    // 10 ms = 480 samples at 48 kHz whatever the tempo; the step itself moves with the tempo.
    const Case cases[]{{120.0, 10.0f, 4, 24480},  {60.0, 10.0f, 4, 48480},  {120.0, -10.0f, 4, 23520},
                       {120.0, -10.0f, 0, 95520}, {120.0, 100.0f, 0, 4800}, {60.0, -100.0f, 2, 19200}};
    // At 120 BPM step 4 is beat 1, sample 24,000, and +10 ms gives 24,480. Step 0 at -10 ms would
    // fall before the origin, so its first hit belongs to the next cycle: 96,000 - 480 = 95,520.
    // At 60 BPM step 2 is 24,000 samples in, and -100 ms (4,800 samples) gives 19,200.
    for (const auto& c : cases)
    {
        auto project = emptyProject();
        project->lanes[0] = makeLane (1, 3, 16, {c.step});
        project->lanes[0].steps[c.step].offset = c.offsetMs;

        // One 16-step cycle in samples: 4 beats are 96,000 samples at 120 BPM and 192,000 at 60
        // BPM, so each case sees its step exactly once.
        const int cycle = static_cast<int> (16 * 0.25 * 60.0 * 48000.0 / c.bpm);
        const auto hits = schedule (*project, 0, cycle, 0.0, {0.0, c.bpm, 48000.0});
        ASSERT_EQ (hits.size(), 1u) << c.bpm << " " << c.offsetMs;
        EXPECT_EQ (hits[0].sample, c.expectedSample) << c.bpm << " " << c.offsetMs;
    }
}

TEST (StepScheduling, BlockAfterBlockEveryHitComesOnceFarIntoASession)
{
    // Lanes of many lengths with every step on and offsets up to beyond a step, played in 480-sample blocks from
    // positions far into a session: each step time in the stretch is scheduled exactly once, at its sample.
    const float offsets[]{-95.0f, -31.0f, -0.004f, 0.0f, 0.02f, 17.0f, 130.0f};
    auto project = emptyProject();
    for (int k = 0; k < 12; ++k)
    {
        // Lane lengths run 1, 8, 15, 22 and on, wrapped by numSteps, so the twelve lanes loop with
        // different periods.
        const int length = 1 + (k * 7) % numSteps;
        project->lanes[k] = makeLane (k + 1, 3, length, {});
        for (int step = 0; step < length; ++step)
        {
            project->lanes[k].steps[step].on = true;
            // The seven offsets rotate by lane, so neighbouring steps and lanes get different
            // offsets, including ones larger than a step.
            project->lanes[k].steps[step].offset = offsets[(k + step) % 7];
        }
    }

    for (const double bpm : {97.0, 140.0})
        for (const double origin : {0.0, 3.3, 123456.789})
        {
            const double rate = 44100.0;
            // q is beats per sample.
            const double q = bpm / (60.0 * rate);
            const int blockSize = 480, blocks = 200;
            // The stretch starts off a whole beat and, with the 123456.789 origin, far from beat
            // 0.
            const double stretchStart = origin + 1000.37; // beats from the origin
            const double stretchEnd = stretchStart + blocks * blockSize * q;

            std::map<std::pair<int, int>, std::vector<int64_t>> found;
            for (int b = 0; b < blocks; ++b)
            {
                // Each block starts exactly where the previous one ended, so the 200 blocks tile
                // the stretch with no gap or overlap. The found map keeps each lane and step's
                // hits in samples counted from the stretch start.
                const BlockTiming timing{stretchStart + b * blockSize * q, bpm, rate};
                for (const auto& hit : schedule (*project, 0, blockSize, origin, timing))
                    found[{hit.lane, hit.step}].push_back (int64_t{b} * blockSize + hit.sample);
            }

            for (int k = 0; k < 12; ++k)
            {
                const Lane& lane = project->lanes[k];
                const double period = lane.length * 0.25;
                for (int step = 0; step < lane.length; ++step)
                {
                    // The step's time within its cycle in beats, with the offset converted from
                    // ms: 130 ms at 140 BPM is 130 × 140 / 60,000 ≈ 0.303 beat, more than one
                    // step.
                    const double m = step * 0.25 + lane.steps[step].offset * bpm / 60000.0;
                    std::vector<int64_t> expected;
                    const double from = stretchStart - origin, to = stretchEnd - origin;
                    // Both bounds are relative to the origin. The loop starts one cycle before the
                    // first candidate and runs one cycle past the end, so negative and oversized
                    // offsets are still enumerated; only times inside [from, to) are kept.
                    for (double j = std::floor ((from - m) / period) - 1.0; j * period + m < to + period; j += 1.0)
                    {
                        // The time is turned into a sample from the stretch start with floor. The
                        // added 1e-7 keeps a time that lands on a whole sample from dropping to
                        // the sample before through rounding.
                        const double v = j * period + m;
                        if (v >= from && v < to)
                            expected.push_back (static_cast<int64_t> (std::floor ((v - from) / q + 1.0e-7)));
                    }
                    const auto& got = found[{k, step}];
                    // Counts must match exactly, so a hit that is missing or scheduled twice
                    // across a block boundary fails here.
                    ASSERT_EQ (got.size(), expected.size()) << bpm << " " << origin << " lane " << k << " step " << step;
                    // Samples may differ by one, because the expected value comes from the stretch
                    // start while each block works from its own start beat.
                    for (size_t i = 0; i < got.size(); ++i)
                        EXPECT_NEAR ((double) got[i], (double) expected[i], 1.0) << bpm << " " << origin << " " << k;
                }
            }
        }
}

TEST (StepScheduling, RangesAreRelativeToTheBlockAndTheOrigin)
{
    auto project = emptyProject();
    project->lanes[2] = makeLane (3, 3, 4, {0, 2});

    // Samples 100..499 of a block that starts at beat 10, pattern origin at beat 9.5:
    // the lane repeats every beat, so step 0 falls at beat 10.5 and step 2 at beat 10.0 and 11.0.
    const BlockTiming timing{10.0, 120.0, 48000.0};
    // Samples 100 to 499 lie after the step 2 hit at sample 0 and before beat 10.5, so nothing
    // falls inside.
    EXPECT_EQ (schedule (*project, 100, 400, 9.5, timing), (std::vector<Hit>{}));
    // A whole beat from sample 0 takes both hits and stops short of beat 11 at sample 24,000. Step
    // 0 is listed before step 2 even though its sample is later.
    EXPECT_EQ (schedule (*project, 0, 24000, 9.5, timing), (std::vector<Hit>{{12000, 2, 0}, {0, 2, 2}}));
    // Sample offsets stay relative to the block start, not to the first sample of the range.
    EXPECT_EQ (schedule (*project, 12000, 100, 9.5, timing), (std::vector<Hit>{{12000, 2, 0}}));
}

TEST (StepScheduling, NothingIsScheduledForUnusableTimingOrRanges)
{
    auto project = emptyProject();
    project->lanes[0] = makeLane (1, 3, 16, {0});

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A zero, negative or NaN tempo, a zero or infinite rate, and a NaN or infinite start beat
    // each give a block with no hits.
    const BlockTiming cases[]{{0.0, 0.0, 48000.0}, {0.0, -120.0, 48000.0}, {0.0, nan, 48000.0},  {0.0, 120.0, 0.0},
                              {0.0, 120.0, inf},   {nan, 120.0, 48000.0},  {inf, 120.0, 48000.0}};
    for (const auto& timing : cases)
        EXPECT_TRUE (schedule (*project, 0, 512, 0.0, timing).empty()) << timing.segmentPpq << " " << timing.bpm;

    // A zero-sample range is empty, while a single sample at beat 0 is enough to catch step 0.
    EXPECT_TRUE (schedule (*project, 0, 0, 0.0, {0.0, 120.0, 48000.0}).empty());
    EXPECT_EQ (schedule (*project, 0, 1, 0.0, {0.0, 120.0, 48000.0}).size(), 1u);
}

TEST (StepScheduling, AFullListDropsFurtherHits)
{
    auto project = emptyProject();
    for (int i = 0; i < numLanes; ++i)
    {
        // A lane of length 1 loops its only step every 0.25 beat.
        project->lanes[i] = makeLane (i + 1, 3, 1, {0});
    }
    // 80 one-step lanes hit every sixteenth: 120 sixteenths at 120 BPM are 9,600 hits, more than the list holds.
    EXPECT_EQ (schedule (*project, 0, 720000, 0.0, {0.0, 120.0, 48000.0}).size(), (size_t) maxBlockEvents);
}

TEST (StepScheduling, AudibleLanesFollowMuteAndSolo)
{
    struct LaneFlags
    {
        bool enabled, mute, solo;
    };
    struct Case
    {
        const char* name;
        std::vector<LaneFlags> lanes;
        std::set<int> audible;
    };
    // Disabled lanes never play, and their solo counts for nothing. An enabled soloed lane
    // silences every unsoloed lane, and muting a soloed lane silences that lane but keeps its solo
    // in force, as the fourth case shows.
    const Case cases[]{
        {"plain", {{true, false, false}, {true, false, false}}, {0, 1}},
        {"muted", {{true, true, false}, {true, false, false}}, {1}},
        {"soloed", {{true, false, false}, {true, false, true}}, {1}},
        {"muted solo still solos", {{true, true, true}, {true, false, false}, {true, false, true}}, {2}},
        {"disabled solo counts nothing", {{true, false, false}, {false, false, true}}, {0}},
        {"disabled lanes never play", {{false, false, false}, {true, false, false}}, {1}},
    };
    for (const auto& c : cases)
    {
        auto project = emptyProject();
        for (size_t i = 0; i < c.lanes.size(); ++i)
        {
            project->lanes[i] = makeLane ((int) i + 1, 3, 16, {0});
            project->lanes[i].enabled = c.lanes[i].enabled;
            project->lanes[i].mute = c.lanes[i].mute;
            project->lanes[i].solo = c.lanes[i].solo;
        }
        std::set<int> scheduled;
        // 512 samples from beat 0 contain each lane's step 0, so a lane appears here exactly when
        // it is audible.
        for (const auto& hit : schedule (*project, 0, 512, 0.0, {0.0, 120.0, 48000.0}))
            scheduled.insert (hit.lane);
        EXPECT_EQ (scheduled, c.audible) << c.name;
    }
}

//==============================================================================
// Through the audio callback, as the standalone program runs it.

TEST (StepScheduling, DefaultGrooveKickPlaysAtTheScheduledSamples)
{
    OfflineRig rig (playingProcessor());
    // Two 32-step cycles at 108 BPM, stopping short of the third: a sixteenth lasts 20,000 / 3 samples.
    rig.run (833 * 512, 512);

    // The kick is on steps 0, 6, 8 and 14 of each 16-step bar, and each on is followed 2,400
    // samples later (50 ms at 48 kHz) by its off. The 833 blocks are 426,496 samples: past step 62
    // at 413,333 and short of step 64 at 426,666.
    std::vector<NoteMessage> expected;
    for (int cycle = 0; cycle < 2; ++cycle)
        for (int k : {0, 6, 8, 14, 16, 22, 24, 30})
        {
            const int64_t step = cycle * 32 + k;
            // Integer division floors the exact time, so step 22, at 146,666.67 samples, sounds at
            // 146,666.
            const int64_t on = step * 20000 / 3;
            expected.push_back ({on, true, 10, 36, 105});
            expected.push_back ({on + 2400, false, 10, 36, 0});
        }
    // Sorting by sample interleaves the ons and offs of both cycles into the order the rig records
    // them.
    std::sort (expected.begin(), expected.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });

    // Step 48 lands exactly on the boundary of block 625 (sample 320,000).
    EXPECT_EQ (rig.notesOf (36), expected);
}

TEST (StepScheduling, WorkedExampleOffsetsAndGates)
{
    OfflineRig rig (playingProcessor());
    auto lane = makeLane (1, 0, 16, {0, 4}); // snare with the articulation map: art 0 = 38, art 1 = 40
    lane.steps[0].offset = -10.0f;
    lane.steps[4].offset = 10.0f;
    lane.steps[4].art = 1;
    tembrel::test::setLanes (*rig.processor, 120.0, {lane});

    rig.run (2 * 96000 + 4800, 480);

    // At 120 BPM step 4 (beat 1) plus 10 ms is sample 24,480, and it repeats one 96,000-sample
    // cycle later. Step 0 minus 10 ms would come before sample 0, so it first sounds at 95,520.
    // Each off follows 2,400 samples after its on, and the 196,800-sample run covers the last one
    // at 193,920.
    const std::vector<NoteMessage> stepFour{
        {24480, true, 10, 40, 100}, {26880, false, 10, 40, 0}, {120480, true, 10, 40, 100}, {122880, false, 10, 40, 0}};
    const std::vector<NoteMessage> stepZero{
        {95520, true, 10, 38, 100}, {97920, false, 10, 38, 0}, {191520, true, 10, 38, 100}, {193920, false, 10, 38, 0}};
    EXPECT_EQ (rig.notesOf (40), stepFour);
    EXPECT_EQ (rig.notesOf (38), stepZero);
}

TEST (StepScheduling, ARetriggeredNoteIsClosedAtTheSameSample)
{
    OfflineRig rig (playingProcessor());
    auto first = makeLane (1, 3, 16, {0}, 50);
    auto second = makeLane (2, 4, 16, {0}, 50);
    auto held = makeLane (3, 5, 16, {4, 5, 6}, 60); // 600 ms gates outlast the 125 ms steps
    held.gate = 600.0f;
    tembrel::test::setLanes (*rig.processor, 120.0, {first, second, held});

    rig.run (96000, 500);

    // Two lanes share note 50 at step 0. The second note-on first closes the open note at the same
    // sample, so only one off remains owed, at 2,400.
    const std::vector<NoteMessage> sameSample{
        {0, true, 10, 50, 100}, {0, false, 10, 50, 0}, {0, true, 10, 50, 100}, {2400, false, 10, 50, 0}};
    EXPECT_EQ (rig.notesOf (50), sameSample);

    // Held steps 4, 5 and 6 are 6,000 samples apart. Each new hit closes the previous note at its
    // own sample, and only the last keeps its full 600 ms gate of 28,800 samples.
    const std::vector<NoteMessage> overlapping{{24000, true, 10, 60, 100}, {30000, false, 10, 60, 0},
                                               {30000, true, 10, 60, 100}, {36000, false, 10, 60, 0},
                                               {36000, true, 10, 60, 100}, {36000 + 28800, false, 10, 60, 0}};
    EXPECT_EQ (rig.notesOf (60), overlapping);
}

TEST (StepScheduling, RoutesDecideBetweenMidiAndSound)
{
    struct Case
    {
        bool routeInternal, routeMidi, mute;
        bool sendsMidi, startsVoice;
    };
    // The internal route decides whether a voice starts and the MIDI route whether notes are sent,
    // each independently of the other; mute stops both.
    const Case cases[]{{true, true, false, true, true},
                       {false, true, false, true, false},
                       {true, false, false, false, true},
                       {true, true, true, false, false}};
    for (const auto& c : cases)
    {
        OfflineRig rig (playingProcessor());
        auto lane = makeLane (1, 3, 16, {0}, 70);
        lane.routeInternal = c.routeInternal;
        lane.routeMidi = c.routeMidi;
        lane.mute = c.mute;
        tembrel::test::setLanes (*rig.processor, 120.0, {lane});

        // One block from beat 0 holds step 0.
        rig.block (512);

        int sounding = 0;
        for (const auto& voice : AudioEngineTestAccess::rack (rig.processor->engine).voices)
            sounding += voice.sounding ? 1 : 0;
        EXPECT_EQ (!rig.notesOf (70).empty(), c.sendsMidi) << c.routeInternal << c.routeMidi << c.mute;
        EXPECT_EQ (sounding, c.startsVoice ? 1 : 0) << c.routeInternal << c.routeMidi << c.mute;
    }
}
