/*
 * Writes a type-1 MIDI file of the project: a tempo track, then one track per enabled lane holding
 * a single cycle of its step pattern. laneNotes turns a lane's steps into note spans measured in
 * ticks, laneTrack orders their note-on and note-off events into a sequence, and writeMidiFile
 * builds the whole file in memory before handing the bytes to replaceFileWithBytes.
 */
#include "Exports.h"

#include "FileReplace.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int ticksPerQuarter = 480;
// A quarter of 480 ticks split into four steps makes each step a sixteenth note.
constexpr int ticksPerStep = 120;

struct ExportedNote
{
    double onTick;
    double offTick;
    int channel;
    int note;
    int velocity;
};

double msToTicks (double milliseconds, double bpm)
{
    // Example: at 120 bpm, 100 ms is 100 * 120 * 480 / 60000 = 96 ticks.
    return milliseconds * bpm * ticksPerQuarter / 60000.0;
}

/** One cycle of a lane's notes, in time order. A note that is still sounding when the same note starts
    again ends where the new one starts, as the live MIDI output closes a retriggered note. */
std::vector<ExportedNote> laneNotes (const tembrel::Lane& lane, double bpm)
{
    const double cycle = lane.length * ticksPerStep;
    // A gate shorter than one tick is stretched to one tick, so every note has some length.
    const double gateTicks = std::max (msToTicks (lane.gate, bpm), 1.0);

    std::vector<ExportedNote> notes;
    for (int k = 0; k < lane.length; ++k)
    {
        const auto& step = lane.steps[k];
        if (! step.on)
            continue;

        // The step's timing offset can push a note out of the cycle, so it is wrapped back in.
        // Example: with 16 steps the cycle is 1920 ticks; step 0 with -10 ms at 120 bpm gives
        // -9.6, which becomes 1910.4.
        double onTick = std::fmod (k * ticksPerStep + msToTicks (step.offset, bpm), cycle);
        if (onTick < 0.0)
            onTick += cycle;
        if (onTick >= cycle) // a tiny negative remainder rounds up to the cycle itself
            onTick = 0.0;

        notes.push_back ({ onTick, onTick + gateTicks, lane.channel, tembrel::laneNote (lane, step.art), step.velocity });
    }

    std::stable_sort (notes.begin(), notes.end(), [] (const auto& a, const auto& b) { return a.onTick < b.onTick; });

    // Because notes are sorted, the first later note of the same pitch is the retrigger, so the
    // loop stops there.
    for (size_t i = 0; i < notes.size(); ++i)
        for (size_t j = i + 1; j < notes.size(); ++j)
            if (notes[j].note == notes[i].note)
            {
                notes[i].offTick = std::min (notes[i].offTick, notes[j].onTick);
                break;
            }

    return notes;
}

juce::MidiMessageSequence laneTrack (const tembrel::Lane& lane, double bpm)
{
    juce::MidiMessageSequence track;
    const auto name = juce::String::fromUTF8 (tembrel::instrumentTable[lane.instrument].displayName);
    track.addEvent (juce::MidiMessage::textMetaEvent (3, name), 0.0);

    struct Event
    {
        double tick;
        bool isOff;
        juce::MidiMessage message;
    };
    std::vector<Event> events;
    for (const auto& n : laneNotes (lane, bpm))
    {
        events.push_back ({ n.onTick, false, juce::MidiMessage::noteOn (n.channel, n.note, (juce::uint8) n.velocity) });
        events.push_back ({ n.offTick, true, juce::MidiMessage::noteOff (n.channel, n.note, (juce::uint8) 0) });
    }
    // At one tick a note ends before the next one starts.
    std::stable_sort (events.begin(), events.end(),
                      [] (const Event& a, const Event& b)
                      { return a.tick < b.tick || (a.tick == b.tick && a.isOff && ! b.isOff); });
    for (const auto& e : events)
        track.addEvent (e.message, e.tick);

    const double cycle = lane.length * ticksPerStep;
    // The track ends one cycle later, plus the gate or at least 48 ticks, so the last note-off
    // lies inside the track.
    track.addEvent (juce::MidiMessage::endOfTrack(), cycle + std::max (msToTicks (lane.gate, bpm), 48.0));
    track.updateMatchedPairs();
    return track;
}
} // namespace

bool tembrel::writeMidiFile (const tembrel::Project& project, double bpm, const juce::File& file, juce::String* why)
{

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);

    juce::MidiMessageSequence tempoTrack;
    // Tempo is given in microseconds per quarter: 120 bpm gives 500000.
    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent ((int) (60000000.0 / bpm)), 0.0);
    midi.addTrack (tempoTrack);

    for (const auto& lane : project.lanes)
        if (lane.enabled)
            midi.addTrack (laneTrack (lane, bpm));

    juce::MemoryOutputStream bytes;
    if (! midi.writeTo (bytes, 1))
        return false;

    // Only a completed write counts as success.
    return tembrel::replaceFileWithBytes (file, bytes.getData(), bytes.getDataSize(), why) ==
           tembrel::FileReplaceResult::written;
}
