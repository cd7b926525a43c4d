// A host that rounds its beat position to its own ticks (Ardour: 1/1920 beat) but gives its sample position exactly,
// starting or jumping between two ticks. The hits must lie on the grid of the host's samples, not on its rounding.

#include "support/FakePlayHead.h"
#include "support/OfflineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using tembrel::test::FakePlayHead;
using tembrel::test::OfflineRig;

namespace
{
constexpr double ticksPerBeat = 1920.0;

/** A host's timeline and how it plays it: it starts rolling at `start` (its sample), and, with `jumpTo` set, once
    the plug-in has run `jumpAfter` samples it relocates there at its next cycle and rolls on. Where `earlierBpm` is
    set, the song ran at that tempo for its first 8 beats: the host's beat is then not its sample at the tempo. */
struct HostCourse
{
    const char* name;
    double rate, bpm;
    int64_t start;
    int64_t jumpAfter = -1, jumpTo = -1;
    double earlierBpm = 0.0;

    double samplesPerBeat (double tempo) const { return 60.0 * rate / tempo; }
    int64_t changeSample() const { return earlierBpm > 0.0 ? std::llround (8.0 * samplesPerBeat (earlierBpm)) : 0; }
    double changeBeat() const { return earlierBpm > 0.0 ? 8.0 : 0.0; }

    /** The host's exact beat at its sample `s` (at or after the tempo change). */
    double beatAt (double s) const { return changeBeat() + (s - (double) changeSample()) / samplesPerBeat (bpm); }
    /** The host's sample of beat `beat` (fractional). */
    double sampleOf (double beat) const
    {
        return (double) changeSample() + (beat - changeBeat()) * samplesPerBeat (bpm);
    }
    /** How far the plug-in's hits may lie from the grid: a sample, or half a tick where the host's beat holds. */
    double tolerance() const { return earlierBpm > 0.0 ? 1.0 + 0.5 * samplesPerBeat (bpm) / ticksPerBeat : 1.0; }
};

/** Where the plug-in's output should hold a note-on: the render sample of every sixteenth the host plays, each
    stretch of its timeline placed at the render sample where the host played it. */
struct Stretch
{
    int64_t renderStart, hostStart, length;
};

std::vector<double> expectedOnsets (const HostCourse& course, const std::vector<Stretch>& stretches)
{
    std::vector<double> onsets;
    for (const auto& stretch : stretches)
    {
        const double from = course.beatAt ((double) stretch.hostStart);
        const double to = course.beatAt ((double) (stretch.hostStart + stretch.length));
        for (double k = std::ceil (from * 4.0 - 1.0e-9); k / 4.0 < to - 1.0e-9; k += 1.0)
            onsets.push_back ((double) stretch.renderStart + course.sampleOf (k / 4.0) - (double) stretch.hostStart);
    }
    return onsets;
}

/** Plays `course` for `length` samples to a hosted processor whose one lane sends a MIDI note on every sixteenth.
    Each block's beat is the host's exact beat rounded to a tick, and with `jitter` moved by a tick either way in
    turn; its sample position is exact. Returns the render samples of the note-ons and the stretches played. */
std::vector<int64_t> playCourse (const HostCourse& course, const std::vector<int>& lengths, bool jitter, int64_t length,
                                 std::vector<Stretch>& stretches)
{
    OfflineRig rig (tembrel::test::makeHostedProcessor(), course.rate, 2048);
    FakePlayHead head;
    rig.processor->setPlayHead (&head);
    auto lane = tembrel::test::makeLane (1, 3, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 36);
    lane.routeInternal = false;
    lane.gate = 10.0f;
    tembrel::test::setLanes (*rig.processor, course.bpm, {lane});

    stretches = {{0, course.start, 0}};
    int64_t host = course.start;
    for (size_t i = 0; rig.clock < length; ++i)
    {
        if (course.jumpTo >= 0 && stretches.size() == 1 && rig.clock >= course.jumpAfter)
        {
            stretches.push_back ({rig.clock, course.jumpTo, 0});
            host = course.jumpTo;
        }
        const int n = (int) std::min<int64_t> (lengths[i % lengths.size()], length - rig.clock);
        double ticks = std::round (course.beatAt ((double) host) * ticksPerBeat);
        // The roll's first block comes rounded alone: a host that gives sample 0 there tells nothing finer.
        if (jitter)
            ticks += (double) ((i + 1) % 3) - 1.0;
        head.set (course.bpm, ticks / ticksPerBeat, true);
        head.setSample (std::max<int64_t> (0, host)); // as JUCE's VST3 wrapper gives it
        rig.block (n);
        host += n;
        stretches.back().length += n;
    }

    std::vector<int64_t> noteOns;
    for (const auto& note : rig.all)
        if (note.on)
            noteOns.push_back (note.sample);
    return noteOns;
}
} // namespace

TEST (HostStart, AStartOrJumpBetweenTwoTicksLandsOnTheGrid)
{
    // 100 BPM at 48 kHz: a tick is 15 samples; 60 BPM at 96 kHz: 50, half a tick 25.
    const HostCourse courses[]{
        {"start on a tick (1.2 s)", 48000.0, 100.0, 57600},
        {"start 7 samples past a tick (1.2 s + 7)", 48000.0, 100.0, 57607},
        {"start 8 samples past a tick (2.4 s + 8)", 48000.0, 100.0, 115208},
        {"start off a tick at 1.2345 s", 48000.0, 100.0, 59256},
        {"start 24 samples past a tick, 60 BPM at 96 kHz", 96000.0, 60.0, 192024},
        {"jump while playing to 2.4 s + 8", 48000.0, 100.0, 0, 40000, 115208},
        {"jump back while playing to 1.2 s + 7", 48000.0, 100.0, 115208, 30000, 57607},
        // A roll from a tick before beat 0, whose sample position JUCE's VST3 wrapper gives as 0.
        {"start a tick before beat 0", 48000.0, 100.0, -15},
        // After a tempo change the host's samples at its tempo give another beat: its own beat holds.
        {"start off a tick after a tempo change", 48000.0, 100.0, 57600 * 4 + 7, -1, -1, 120.0},
    };
    const std::vector<std::vector<int>> hosts{{256}, {1024}, {64, 1000, 17, 2048, 333, 512}};

    for (const auto& course : courses)
        for (const bool jitter : {false, true})
            for (const auto& lengths : hosts)
            {
                // Where the host's beat holds, its rounding at the start and a tick of jitter later add up to more
                // than the line's jump tolerance: that host is played with rounded figures only.
                if (jitter && course.earlierBpm > 0.0)
                    continue;
                SCOPED_TRACE (juce::String (course.name) + (jitter ? ", jittered" : ", rounded") + ", blocks of " +
                              juce::String (lengths.size() == 1 ? lengths[0] : -1));
                std::vector<Stretch> stretches;
                const auto noteOns = playCourse (
                    course, lengths, jitter, (int64_t) (4.0 * course.samplesPerBeat (course.bpm)) + 20000, stretches);
                const auto expected = expectedOnsets (course, stretches);

                // Every sixteenth once, none doubled or skipped, each on its sample.
                EXPECT_EQ (noteOns.size(), expected.size());
                if (noteOns.size() != expected.size())
                    continue;
                for (size_t k = 0; k < expected.size(); ++k)
                    EXPECT_LE (std::abs ((double) noteOns[k] - expected[k]), course.tolerance())
                        << "sixteenth " << k << ": note-on at " << noteOns[k] << ", grid " << expected[k];
            }
}
