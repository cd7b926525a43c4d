/*
 * Sends a lane's hits as MIDI notes and closes each note after its gate, which can come in a later
 * block. A pending note-off is kept as an absolute sample time, one slot per channel and note; a
 * value of -1 means that slot is free. earliestDue caches the soonest pending time, so a block
 * with nothing due returns without scanning every slot; unknownEarliest asks for the cache to be
 * rebuilt.
 */
#include "MidiOutput.h"

#include <algorithm>
#include <limits>

namespace tembrel
{
namespace
{
    void addNoteOff (juce::MidiBuffer& out, int slot, int offset) noexcept
    {
        // Decodes a slot back to its channel and note: slot 188 is channel 2, note 60.
        out.addEvent (juce::MidiMessage::noteOff (slot / 128 + 1, slot % 128, (juce::uint8) 0), offset);
    }
} // namespace

void MidiOutput::sendHit (const Lane& lane, const Step& step, int offset) noexcept
{
    if (!lane.routeMidi)
        return;

    const int note = laneNote (lane, step.art);
    const int channel = std::clamp (lane.channel, 1, 16);
    const int slot = (channel - 1) * 128 + note;

    // A note that is still open is closed at the same offset, just before it sounds again.
    if (pendingNoteOffs[slot] >= 0)
        addNoteOff (out, slot, offset);

    const auto velocity = (juce::uint8) std::clamp (step.velocity, 1, 127);
    out.addEvent (juce::MidiMessage::noteOn (channel, note, velocity), offset);

    // Example: a 250 ms gate at 48000 Hz gives 12000 samples.
    const auto gateSamples = static_cast<int64_t> (static_cast<double> (lane.gate) * sampleRate * 0.001);
    pendingNoteOffs[slot] = blockStart + offset + gateSamples;
    // An unknown earliest time stays unknown, so the next scan rebuilds it from every slot.
    if (earliestDue != unknownEarliest)
        earliestDue = std::min (earliestDue, pendingNoteOffs[slot]);
}

void MidiOutput::sendDueNoteOffs (int limit) noexcept
{
    const int64_t due = blockStart + limit;
    if (due < 0)
        return;

    if (earliestDue == unknownEarliest)
    {
        earliestDue = std::numeric_limits<int64_t>::max();
        for (const auto when : pendingNoteOffs)
            if (when >= 0)
                earliestDue = std::min (earliestDue, when);
    }
    if (earliestDue > due)
        return;

    earliestDue = std::numeric_limits<int64_t>::max();
    for (int slot = 0; slot < numNoteOffSlots; ++slot)
    {
        const auto when = pendingNoteOffs[slot];
        if (when < 0)
            continue;
        if (when > due)
        {
            earliestDue = std::min (earliestDue, when);
            continue;
        }

        // Note-offs that became due in an earlier block are placed at offset 0.
        addNoteOff (out, slot, static_cast<int> (std::max<int64_t> (0, when - blockStart)));
        pendingNoteOffs[slot] = -1;
    }
}

void MidiOutput::sendAllNotesOff (int offset) noexcept
{
    for (int slot = 0; slot < numNoteOffSlots; ++slot)
    {
        if (pendingNoteOffs[slot] < 0)
            continue;

        addNoteOff (out, slot, offset);
        pendingNoteOffs[slot] = -1;
    }
    earliestDue = std::numeric_limits<int64_t>::max();
}

} // namespace tembrel
