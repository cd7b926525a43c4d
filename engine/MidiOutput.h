#pragma once

#include "BlockEvent.h"
#include "Project.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace tembrel
{
/** The MIDI notes a block sends, and the note-offs owed to later samples.

    `pendingNoteOffs` holds, per channel and note at (channel - 1) * 128 + note, the absolute sample
    (on the callback's sample clock) at which the sounding note must end, or -1. Every call works on
    the block that starts at `blockStart` and only appends to `out`, which keeps its reserved room. */
struct MidiOutput
{
    juce::MidiBuffer& out;
    int64_t (&pendingNoteOffs)[numNoteOffSlots];
    int64_t blockStart;
    double sampleRate;

    /** No owed note-off is due before this sample; found on first need, so one look at the table serves the
        whole block until a note-off is sent. */
    int64_t earliestDue = unknownEarliest;
    static constexpr int64_t unknownEarliest = -2;

    /** Note-on of a sequenced hit of a MIDI-routed lane at `offset`; a note still sounding on the same
        channel and note is closed first, and its note-off is owed one gate later. */
    void sendHit (const Lane& lane, const Step& step, int offset) noexcept;

    /** Sends, at their own samples, the owed note-offs due at or before `limit` within the block. */
    void sendDueNoteOffs (int limit) noexcept;

    /** Sends every owed note-off at `offset` (transport reset, pattern switch). */
    void sendAllNotesOff (int offset) noexcept;
};

} // namespace tembrel
