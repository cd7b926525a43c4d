// A plug-in host exporting a range that starts mid-song, reduced to the calls it makes on the processor (the order
// Ardour's export was seen to use): state save and restore, prepare, stopped blocks, a seek to the range's start
// with the cycle split at it, blocks of odd and oversized lengths, a deactivate and reactivate on the audio thread,
// and state saves from another thread while blocks run. Each block gets channels of exactly its own length, so the
// sanitizer build sees any write past them.

#include "support/FakePlayHead.h"
#include "support/OfflineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using tembrel::test::FakePlayHead;

namespace
{
constexpr double rate = 48000.0;
constexpr int preparedBlock = 1024;
constexpr double bpm = 100.0;

/** The host's side: its own play head and, for every block, fresh channels of the block's length. */
struct ExportingHost
{
    explicit ExportingHost (TembrelProcessor& p) : processor (p) { processor.setPlayHead (&head); }

    /** Processes one block at host sample `start`; returns the largest output sample and checks its MIDI. */
    float block (int numSamples, int64_t start, bool playing)
    {
        head.set (bpm, static_cast<double> (start) * bpm / (60.0 * rate), playing);
        // Each channel is an allocation of its own, as a host's port buffers are: a juce::AudioBuffer keeps its
        // channels side by side, where a write past one channel lands in the next unseen.
        std::vector<float> left ((size_t) numSamples, 0.5f), right ((size_t) numSamples, 0.5f);
        float* channels[] = {left.data(), right.data()};
        juce::AudioBuffer<float> buffer (channels, 2, numSamples);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        int previous = 0;
        for (const auto metadata : midi)
        {
            EXPECT_GE (metadata.samplePosition, previous) << "block at " << start;
            EXPECT_LT (metadata.samplePosition, numSamples) << "block at " << start;
            previous = metadata.samplePosition;
            ++midiEvents;
        }

        float peak = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
            {
                const float x = buffer.getSample (channel, i);
                EXPECT_TRUE (std::isfinite (x) && std::abs (x) <= 1.0f) << "block at " << start;
                peak = std::max (peak, std::abs (x));
            }
        return peak;
    }

    TembrelProcessor& processor;
    FakePlayHead head;
    int midiEvents = 0;
};

juce::MemoryBlock savedState (TembrelProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}
} // namespace

TEST (HostExport, ARangeStartingMidSongKeepsEveryWriteAndEventInsideItsBlock)
{
    auto processor = tembrel::test::makeHostedProcessor();
    ExportingHost host (*processor);

    // Session load: state saved, prepared, restored and saved again on the host's main thread.
    const auto chunk = savedState (*processor);
    processor->prepareToPlay (rate, preparedBlock);
    processor->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    EXPECT_EQ (savedState (*processor), chunk);

    // Stopped cycles, then the seek to 2.4 s (beat 4 at 100 BPM) where the export starts.
    host.block (preparedBlock, 256, false);
    host.block (preparedBlock, 256, false);
    const int64_t rangeStart = 115200;
    const int64_t rangeEnd = 230400; // 4.8 s
    host.block (preparedBlock, rangeStart + 256, false);

    // The first rolling cycle is split at the range's start; then whole cycles, a few of odd length and one
    // longer than the prepared block size, up to the range's end.
    float peak = host.block (768, rangeStart - 768, true);
    int64_t at = rangeStart;
    const int lengths[] = {256, 1024, 1, 1023, 4096, 333, 1024};
    for (int i = 0; at < rangeEnd; ++i)
    {
        const int n = static_cast<int> (std::min<int64_t> (lengths[i % 7], rangeEnd - at));
        peak = std::max (peak, host.block (n, at, true));
        at += n;
    }
    EXPECT_GT (peak, 0.05f) << "the groove sounds in the range";
    EXPECT_GT (host.midiEvents, 50) << "and its MIDI goes out";

    // After the export the host deactivates and reactivates the plug-in from its audio thread, then rolls on.
    processor->releaseResources();
    processor->prepareToPlay (rate, preparedBlock);
    for (int i = 0; i < 8; ++i, at += preparedBlock)
        host.block (preparedBlock, at, true);
    processor->releaseResources();
}

TEST (HostExport, StateSavesFromAnotherThreadWhileBlocksRun)
{
    auto processor = tembrel::test::makeHostedProcessor();
    ExportingHost host (*processor);
    processor->prepareToPlay (rate, preparedBlock);
    const auto chunk = savedState (*processor);

    std::atomic<bool> done{false};
    std::atomic<int> saves{0};
    std::thread stateThread (
        [&]
        {
            while (!done.load())
            {
                if (savedState (*processor) != chunk)
                    ADD_FAILURE() << "a save during the export differs";
                processor->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
                saves.fetch_add (1);
            }
        });

    int64_t at = 115200;
    for (int i = 0; i < 100 || saves.load() < 3; ++i, at += 512)
        host.block (512, at, true);
    done = true;
    stateThread.join();
    EXPECT_GE (saves.load(), 3);
}

//==============================================================================
// A host whose positions come rounded to its own ticks

namespace
{
constexpr double ticksPerBeat = 1920.0;
constexpr double startBpm = 100.0;
constexpr double changedBpm = 140.0;

enum class Figures
{
    rounded, // each block's start rounded to the nearest tick
    jittered // and then moved by up to a tick either way
};

enum class Course
{
    straight,          // 12 beats
    loopWrap,          // 8 beats, back to beat 0 (a 2-bar loop), 4 beats more
    loopOverBlock,     // the same loop, whose points the host gives; it runs its block past the loop's end and
                       // gives the position after the wrap only with the next block. As Ardour does, it starts
                       // with a block before beat 0 whose figure is rounded to a tick: off a whole sample at 44.1 kHz
    tempoChange,       // 8 beats, then 4 at the new tempo; the host cuts its cycle at the change
    changeInsideBlock, // the same, but the host gives the new tempo only from its next block
};

/** The exact timeline of a reduced host's run, in its samples. Every run plays 12 beats; a loop wrap or a tempo
    change comes at beat 8, where the samples are whole at every rate here. */
struct HostRun
{
    double rate;
    Course course;

    double beatSamples (double tempo) const { return 60.0 * rate / tempo; }
    int64_t eightBeats() const { return static_cast<int64_t> (8.0 * beatSamples (startBpm)); }
    /** Samples the host plays before beat 0: 17 ticks, rounded to samples. */
    int64_t preroll() const
    {
        return course == Course::loopOverBlock ? std::llround (17.0 * beatSamples (startBpm) / ticksPerBeat) : 0;
    }
    bool changesTempo() const { return course == Course::tempoChange || course == Course::changeInsideBlock; }
    bool loops() const { return course == Course::loopWrap || course == Course::loopOverBlock; }

    /** Where the run ends: a sixteenth falls exactly there or just after, and must not be heard. (After a change
        inside a block, whose hits are placed only to the host's rounding, half a sixteenth earlier.) */
    int64_t length() const
    {
        const double beats = course == Course::changeInsideBlock ? 3.875 : 4.0;
        return preroll() + eightBeats() +
               static_cast<int64_t> (beats * beatSamples (changesTempo() ? changedBpm : startBpm));
    }

    double bpmAt (int64_t s) const { return changesTempo() && s >= eightBeats() ? changedBpm : startBpm; }

    double ppqAt (int64_t hostSample) const
    {
        const int64_t s = hostSample - preroll();
        if (s < eightBeats() || course == Course::straight)
            return static_cast<double> (s) / beatSamples (startBpm);
        const double after = static_cast<double> (s - eightBeats());
        return loops() ? after / beatSamples (startBpm) : 8.0 + after / beatSamples (changedBpm);
    }

    /** The host ends a cycle at a loop's end and at a tempo change (unless it changes inside a block). */
    int64_t cut (int64_t s) const
    {
        const bool cuts = course == Course::loopWrap || course == Course::tempoChange;
        return cuts && s < eightBeats() ? eightBeats() : length();
    }

    /** The exact times of the run's sixteenths, in samples. */
    std::vector<double> grid() const
    {
        std::vector<double> times;
        for (int k = 0;; ++k)
        {
            const double t = k < 32
                                 ? k * beatSamples (startBpm) / 4.0
                                 : static_cast<double> (eightBeats()) + (k - 32) * beatSamples (bpmAt (length())) / 4.0;
            if (t + static_cast<double> (preroll()) >= static_cast<double> (length()))
                return times;
            times.push_back (t + static_cast<double> (preroll()));
        }
    }
};

/** What a run leaves: the samples of its note-ons and of its note-offs, and its left channel. */
struct HostRender
{
    std::vector<int64_t> noteOns, noteOffs;
    std::vector<float> left;

    /** The sound from `onset` on is the one from `reference` on, up to the silence that ends that one. */
    bool soundsAs (int64_t onset, int64_t reference) const
    {
        for (auto i = static_cast<size_t> (reference), j = static_cast<size_t> (onset);
             i < left.size() && left[i] != 0.0f; ++i, ++j)
            if (j < left.size() && left[j] != left[i])
                return false;
        return true;
    }

    /** Samples where a hit starts: the first non-zero sample after silence. */
    std::vector<int64_t> onsets() const
    {
        std::vector<int64_t> result;
        for (size_t i = 0; i < left.size(); ++i)
            if (left[i] != 0.0f && (i == 0 || left[i - 1] == 0.0f))
                result.push_back (static_cast<int64_t> (i));
        return result;
    }
};

/** Plays `run` to a hosted processor holding two lanes, effects bypassed: every sixteenth on, sent as MIDI only, and
    a clave sounding alone on every eighth (its sound dies away before the next, so each onset is exact). Blocks of
    the given lengths taken in turn, each block's position as the host reports it. */
HostRender renderHostRun (const HostRun& run, Figures figures, const std::vector<int>& lengths)
{
    auto processor = tembrel::test::makeHostedProcessor();
    FakePlayHead head;
    processor->setPlayHead (&head);
    processor->prepareToPlay (run.rate, 2048);
    auto sixteenths = tembrel::test::makeLane (1, 6, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 75);
    sixteenths.routeInternal = false;
    sixteenths.gate = 20.0f;
    auto eighths = tembrel::test::makeLane (2, 6, 16, {0, 2, 4, 6, 8, 10, 12, 14});
    eighths.routeMidi = false;
    tembrel::test::setLanes (*processor, startBpm, {sixteenths, eighths});
    processor->parameters.getRawParameterValue ("dry")->store (1.0f);

    HostRender render;
    render.left.reserve (static_cast<size_t> (run.length()));
    juce::AudioBuffer<float> buffer (2, 2048);
    juce::MidiBuffer midi;
    int64_t at = 0;
    for (size_t i = 0; at < run.length(); ++i)
    {
        const int n = static_cast<int> (std::min<int64_t> (lengths[i % lengths.size()], run.cut (at) - at));
        // The host gives its start and the loop's start exactly (whole beats), and jitters the blocks that run on.
        double ppq = std::round (run.ppqAt (at) * ticksPerBeat);
        const bool relocates = at == 0 || (run.course == Course::loopWrap && at == run.eightBeats());
        if (figures == Figures::jittered && !relocates)
            ppq += static_cast<double> (i % 3) - 1.0;
        head.set (run.bpmAt (at), ppq / ticksPerBeat, true);
        if (run.course == Course::loopOverBlock)
            head.setLoop (0.0, 8.0);

        buffer.setSize (2, n, false, false, true);
        midi.clear();
        processor->processBlock (buffer, midi);
        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();
            if (m.isNoteOnOrOff())
                (m.isNoteOn() ? render.noteOns : render.noteOffs).push_back (at + metadata.samplePosition);
        }
        render.left.insert (render.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        at += n;
    }
    return render;
}

const char* courseName (Course c)
{
    switch (c)
    {
        case Course::straight:
            return "straight";
        case Course::loopWrap:
            return "loop wrap";
        case Course::loopOverBlock:
            return "loop wrap inside a block";
        case Course::tempoChange:
            return "tempo change";
        case Course::changeInsideBlock:
            return "tempo change inside a block";
    }
    return "";
}
} // namespace

TEST (HostExport, RoundedHostPositionsPlayEveryStepOnceOnItsSample)
{
    // Block lengths of hosts: fixed sizes, and one host that changes the size block by block.
    const std::vector<std::vector<int>> hosts{{32}, {64}, {256}, {1024}, {2048}, {64, 1000, 17, 2048, 333, 512}};
    const double rates[]{44100.0, 48000.0, 96000.0};
    const Course courses[]{Course::straight, Course::loopWrap, Course::loopOverBlock, Course::tempoChange,
                           Course::changeInsideBlock};

    for (const double rate : rates)
        for (const auto figures : {Figures::rounded, Figures::jittered})
            for (const auto course : courses)
            {
                // A host that jitters its figures and changes tempo inside a block can leave the line up to a tick
                // and a half off after the change, where its next figures may read as a jump.
                if (figures == Figures::jittered && course == Course::changeInsideBlock)
                    continue;
                const HostRun run{rate, course};
                const auto grid = run.grid();
                // Inside a block, the new tempo is known only from the host's next block, whose position is known
                // only to its rounding: the hits after the change stay within the host's jump tolerance and two
                // ticks of their time.
                const bool exact = course != Course::changeInsideBlock;
                const double tolerance = exact ? 1.0 : (0.001 + 2.0 / ticksPerBeat) * run.beatSamples (changedBpm);

                std::vector<int64_t> firstOnsets;
                for (const auto& lengths : hosts)
                {
                    SCOPED_TRACE (juce::String (rate) + " Hz, " + courseName (course) +
                                  (figures == Figures::jittered ? ", jittered" : ", rounded") + ", blocks of " +
                                  juce::String (lengths.size() == 1 ? lengths[0] : -1));
                    const auto render = renderHostRun (run, figures, lengths);
                    const auto onsets = render.onsets();

                    // One note-on per sixteenth and one sound per eighth, on its time; each note-on's note-off comes
                    // before the next note-on (the last may still be owed when the run ends).
                    ASSERT_EQ (render.noteOns.size(), grid.size());
                    ASSERT_EQ (onsets.size(), (grid.size() + 1) / 2);
                    for (size_t k = 0; k < grid.size(); ++k)
                        EXPECT_LE (std::abs ((double) render.noteOns[k] - grid[k]), tolerance) << "sixteenth " << k;
                    for (size_t k = 0; k < onsets.size(); ++k)
                        EXPECT_LE (std::abs ((double) onsets[k] - grid[2 * k]), tolerance) << "eighth " << k;
                    // Every note lasts its gate, and every eighth sounds whole, as the first does.
                    ASSERT_GE (render.noteOffs.size() + 1, grid.size());
                    for (size_t k = 0; k < render.noteOffs.size(); ++k)
                    {
                        EXPECT_GT (render.noteOffs[k], render.noteOns[k]) << "note-off " << k;
                        EXPECT_LE (std::abs ((render.noteOffs[k] - render.noteOns[k]) -
                                             (render.noteOffs[0] - render.noteOns[0])),
                                   1)
                            << "note " << k << " cut short";
                        if (k + 1 < grid.size())
                        {
                            EXPECT_LE (render.noteOffs[k], render.noteOns[k + 1]) << "note-off " << k;
                        }
                    }
                    for (size_t k = 1; k < onsets.size(); ++k)
                        EXPECT_TRUE (render.soundsAs (onsets[k], onsets[0])) << "eighth " << k << " cut short";

                    if (!exact)
                        continue;
                    if (firstOnsets.empty())
                        firstOnsets = onsets;
                    EXPECT_EQ (onsets, firstOnsets) << "onsets differ between block sizes";
                }
            }
}
