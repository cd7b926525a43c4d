/*
 * Drives the processor's MIDI export end to end: each test builds a project, writes it with
 * writeMidiFile to a temporary file, reads it back with juce::MidiFile and checks the tempo, the
 * track layout, note ticks and gate lengths. oneLane resets every lane and enables only lane 0, so
 * its exports hold the tempo track plus a single note track at index 1. notesOf, endOfTrack and
 * tempoOf turn the read-back file into plain numbers. At 480 ticks per quarter one step is 120
 * ticks, and at 120 BPM one millisecond is 0.96 ticks; the expected values below rest on both.
 */
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include "support/ChildProcessLimits.h"

namespace
{
// The parsed file from one export, plus whether writeMidiFile reported success.
struct Exported
{
    juce::MidiFile midi;
    bool ok = false;
};

// Reads the file back while the TemporaryFile is still in scope, because it deletes the file when
// it goes. readFrom gets false so JUCE adds no matching note-offs of its own, leaving only the
// events the exporter wrote; the note-off count in the retrigger test depends on this.
Exported exportAndRead (TembrelProcessor& processor)
{
    juce::TemporaryFile temp (".mid");
    Exported result;
    result.ok = processor.writeMidiFile (temp.getFile ());
    juce::FileInputStream in (temp.getFile ());
    EXPECT_TRUE (in.openedOk ());
    EXPECT_TRUE (result.midi.readFrom (in, false));
    return result;
}

/** A rack with one enabled lane, edited by `setup`. */
std::unique_ptr<TembrelProcessor> oneLane (double bpm, std::function<void (tembrel::Lane&)> setup)
{
    auto processor = tembrel::test::makeStandaloneProcessor ();
    processor->editProject (
        [&] (tembrel::Project& p)
        {
            for (auto& lane : p.lanes)
                lane = tembrel::Lane{};
            p.bpm = bpm;
            auto& lane = p.lanes[0];
            lane.enabled = true;
            lane.uid = 1;
            setup (lane);
        });
    return processor;
}

struct Note
{
    int onTick, offTick, note, channel, velocity;
};

// Takes the sequence by value because updateMatchedPairs links each note-on to its note-off in
// place, so the exported file stays untouched. A note-on with no matching note-off gets offTick
// -1, which then shows up as a wrong gate length.
std::vector<Note> notesOf (juce::MidiMessageSequence track)
{
    track.updateMatchedPairs ();
    std::vector<Note> notes;
    for (int i = 0; i < track.getNumEvents (); ++i)
    {
        const auto* e = track.getEventPointer (i);
        if (!e->message.isNoteOn ())
            continue;
        const int off = e->noteOffObject != nullptr ? (int) e->noteOffObject->message.getTimeStamp () : -1;
        notes.push_back ({(int) e->message.getTimeStamp (), off, e->message.getNoteNumber (), e->message.getChannel (),
                          e->message.getVelocity ()});
    }
    return notes;
}

// Returns the tick of the first end-of-track meta event, or -1 when the track has none.
double endOfTrack (const juce::MidiMessageSequence& track)
{
    for (int i = 0; i < track.getNumEvents (); ++i)
        if (track.getEventPointer (i)->message.isEndOfTrackMetaEvent ())
            return track.getEventPointer (i)->message.getTimeStamp ();
    return -1;
}

// Reads the 24-bit microseconds-per-quarter value of the first tempo event in track 0, most
// significant byte first; 120 BPM gives 60,000,000 / 120 = 500000. Returns -1 if track 0 has no
// tempo event.
int tempoOf (const juce::MidiFile& midi)
{
    const auto* tempoTrack = midi.getTrack (0);
    for (int i = 0; i < tempoTrack->getNumEvents (); ++i)
    {
        const auto& m = tempoTrack->getEventPointer (i)->message;
        if (m.isTempoMetaEvent ())
        {
            const auto* data = m.getMetaEventData ();
            return (data[0] << 16) | (data[1] << 8) | data[2];
        }
    }
    return -1;
}
} // namespace

TEST (MidiExport, DefaultGrooveHasATempoTrackAndOneNamedTrackPerLane)
{
    auto processor = tembrel::test::makeStandaloneProcessor ();
    auto exported = exportAndRead (*processor);
    ASSERT_TRUE (exported.ok);
    EXPECT_EQ (exported.midi.getTimeFormat (), 480);
    // The tempo track plus 20 lane tracks; lane n is read from track 1 + n below.
    ASSERT_EQ (exported.midi.getNumTracks (), 21);
    // 60,000,000 / 108 = 555555.55..., stored as 555555.
    EXPECT_EQ (tempoOf (exported.midi), 555555); // 108 BPM, truncated

    const auto* bongo = exported.midi.getTrack (1 + 8);
    const auto& name = bongo->getEventPointer (0)->message;
    ASSERT_TRUE (name.isTrackNameEvent ());
    EXPECT_EQ (name.getTextFromTextMetaEvent (), juce::String::fromUTF8 ("Bong\xc3\xb3 macho (agudo)"));

    const auto kick = notesOf (*exported.midi.getTrack (1 + 3));
    ASSERT_EQ (kick.size (), 8u);
    // The second kick note sits on step 6: 6 steps of 120 ticks gives 720.
    EXPECT_EQ (kick[1].onTick, 6 * 120);
    EXPECT_EQ (kick[1].note, 36);
    EXPECT_EQ (kick[1].channel, 10);
    EXPECT_EQ (kick[1].velocity, 105);
}

TEST (MidiExport, TicksFollowOffsetsGatesAndTheCycle)
{
    struct Case
    {
        const char* name;
        double bpm;
        int length;
        std::vector<std::pair<int, float>> steps; // step, offset in ms
        float gate;
        std::vector<int> onTicks;
        int gateTicks;
        double end;
    };
    // At 120 BPM a 50 ms gate is 50 × 0.96 = 48 ticks, step 8 starts at 960, and a -10 ms offset
    // on step 0 is about -10 ticks, wrapping to 1920 - 10 = 1910. At 300 BPM a quarter is 200 ms,
    // 2.4 ticks per ms: the gate is 120 ticks, the one-step cycle is 120 ticks and -100 ms is -240
    // ticks, two whole cycles, so it lands on 0. At 30 BPM a 1 ms gate is 0.24 ticks, kept at one
    // tick.
    const Case cases[] = {
        {"two hits", 120, 16, {{0, 0.0f}, {8, 0.0f}}, 50.0f, {0, 960}, 48, 1920 + 48},
        {"negative offset wraps", 120, 16, {{0, -10.0f}}, 50.0f, {1910}, 48, 1920 + 48},
        {"one step, big negative offset", 300, 1, {{0, -100.0f}}, 50.0f, {0}, 120, 120 + 120},
        {"short gate still one tick", 30, 16, {{4, 0.0f}}, 1.0f, {480}, 1, 1920 + 48},
    };

    for (const auto& c : cases)
    {
        auto processor = oneLane (c.bpm,
                                  [&] (tembrel::Lane& lane)
                                  {
                                      lane.length = c.length;
                                      lane.gate = c.gate;
                                      for (auto [step, offset] : c.steps)
                                      {
                                          lane.steps[step].on = true;
                                          lane.steps[step].offset = offset;
                                      }
                                  });
        auto exported = exportAndRead (*processor);
        // Only lane 0 is enabled, so the file holds just the tempo track and track 1.
        ASSERT_EQ (exported.midi.getNumTracks (), 2) << c.name;
        const auto notes = notesOf (*exported.midi.getTrack (1));
        ASSERT_EQ (notes.size (), c.onTicks.size ()) << c.name;
        for (size_t i = 0; i < notes.size (); ++i)
        {
            EXPECT_EQ (notes[i].onTick, c.onTicks[i]) << c.name;
            EXPECT_EQ (notes[i].offTick - notes[i].onTick, c.gateTicks) << c.name;
        }
        EXPECT_DOUBLE_EQ (endOfTrack (*exported.midi.getTrack (1)), c.end) << c.name;
    }
}

TEST (MidiExport, TempoFollowsTheProject)
{
    auto processor = oneLane (120, [] (tembrel::Lane&) {});
    EXPECT_EQ (tempoOf (exportAndRead (*processor).midi), 500000);

    // In the standalone program a running device never replaces the project's tempo.
    processor->engine.audioRunning = true;
    // 90 BPM would give 666666 if the engine's tempo were used; the expected value stays the
    // project's 500000.
    processor->engine.currentBpm = 90.0;
    EXPECT_EQ (tempoOf (exportAndRead (*processor).midi), 500000);
}

TEST (MidiExport, RetriggeredNoteEndsWhereTheNextOneStarts)
{
    // A 600 ms gate at 120 BPM outlasts a step: each note must end at the next note-on, and no stray
    // note-off may cut the following note short.
    auto processor = oneLane (120,
                              [] (tembrel::Lane& lane)
                              {
                                  lane.length = 16;
                                  lane.gate = 600.0f;
                                  for (int s : {0, 1, 2})
                                      lane.steps[s].on = true;
                              });
    auto exported = exportAndRead (*processor);
    const auto* track = exported.midi.getTrack (1);
    const auto notes = notesOf (*track);
    // Steps 0, 1 and 2 start at 0, 120 and 240. A 600 ms gate at 120 BPM is 576 ticks, longer than
    // a 120-tick step, so the first two notes end at the next note-on and only the last keeps its
    // full length, ending at 240 + 576 = 816.
    ASSERT_EQ (notes.size (), 3u);
    EXPECT_EQ (notes[0].offTick, 120);
    EXPECT_EQ (notes[1].offTick, 240);
    EXPECT_EQ (notes[2].offTick, 240 + 576);

    // Since readFrom adds no note-offs, exactly one note-off per note means none of the cut-short
    // gates left an extra note-off later in the track.
    int noteOffs = 0;
    for (int i = 0; i < track->getNumEvents (); ++i)
        noteOffs += track->getEventPointer (i)->message.isNoteOff () ? 1 : 0;
    EXPECT_EQ (noteOffs, 3);
}

TEST (MidiExport, DisabledLanesAreLeftOutAndMutedOnesKept)
{
    auto processor = oneLane (120, [] (tembrel::Lane& lane) { lane.mute = true; });
    processor->editProject (
        [] (tembrel::Project& p)
        {
            // Lane 1 copies the muted, enabled lane 0, and lane 2 copies it but is disabled with a
            // step on; the expected 3 tracks are the tempo track plus lanes 0 and 1.
            p.lanes[1] = p.lanes[0];
            p.lanes[2] = p.lanes[0];
            p.lanes[2].enabled = false;
            p.lanes[2].steps[0].on = true;
        });
    auto exported = exportAndRead (*processor);
    EXPECT_EQ (exported.midi.getNumTracks (), 3);
}

TEST (MidiExport, FailedWriteKeepsThePreviousFile)
{
    auto processor = tembrel::test::makeStandaloneProcessor ();

    // A folder that cannot be written.
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("no-such-folder-x")
                             .getChildFile ("a.mid");
    EXPECT_FALSE (processor->writeMidiFile (missing));

    // A full disk: a child process limited to a few bytes per file must report failure and leave the
    // existing file untouched.
    juce::TemporaryFile previous (".mid");
    ASSERT_TRUE (previous.getFile ().replaceWithText ("previous contents"));
    const auto target = previous.getFile ();

    // The write runs in a child process whose files are capped at 64 bytes, so the export cannot
    // finish there; the parent then checks what is left on disk.
    EXPECT_EQ (tembrel::test::runWithFileSizeLimit (64, [&] { return processor->writeMidiFile (target); }), 3);
    EXPECT_EQ (target.loadFileAsString(), "previous contents");
    // Counting files whose names start with the target's name finds only the target, so no partial
    // or temporary sibling is left beside it.
    EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFiles, false, target.getFileNameWithoutExtension() + "*").size(), 1);
}
