#include "MidiOutput.h"

#include <algorithm>

namespace tembrel
{
namespace
{
    void addNoteOff (juce::MidiBuffer& out, int slot, int offset) noexcept
    {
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

    if (pendingNoteOffs[slot] >= 0)
        addNoteOff (out, slot, offset);

    const auto velocity = (juce::uint8) std::clamp (step.velocity, 1, 127);
    out.addEvent (juce::MidiMessage::noteOn (channel, note, velocity), offset);

    const auto gateSamples = static_cast<int64_t> (static_cast<double> (lane.gate) * sampleRate * 0.001);
    pendingNoteOffs[slot] = blockStart + offset + gateSamples;
}

void MidiOutput::sendDueNoteOffs (int limit) noexcept
{
    const int64_t due = blockStart + limit;

    // Called before every event: a branch-free count first (-1 turns into the largest unsigned value),
    // so the usual case where nothing is due costs one vectorised pass over the table.
    int dueCount = 0;
    for (const auto when : pendingNoteOffs)
        dueCount += static_cast<uint64_t> (when) <= static_cast<uint64_t> (due) ? 1 : 0;
    if (dueCount == 0 || due < 0)
        return;

    for (int slot = 0; slot < numNoteOffSlots; ++slot)
    {
        const auto when = pendingNoteOffs[slot];
        if (when < 0 || when > due)
            continue;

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
}

} // namespace tembrel
