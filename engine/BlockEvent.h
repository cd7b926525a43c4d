#pragma once

#include "TransportClock.h"

#include <cstdint>

namespace tembrel
{
/** One sample-accurate event of an audio block. */
struct BlockEvent
{
    int32_t sampleOffset = 0;
    int32_t laneIndex = 0;   // -1 for the queued switch
    int32_t stepIndex = 0;   // >= 0 sequenced step, -1 MIDI input, -2 queued switch, -3 preview
    int32_t hitVelocity = 0; // MIDI input and preview hits only
    int32_t hitArticulation = 0;
};

/** The step indices of events that are not sequenced steps. */
constexpr int midiInputStep = -1;
constexpr int switchStep = -2;
constexpr int previewStep = -3;

constexpr int maxBlockEvents = 8192;
constexpr int numNoteOffSlots = 2048; // 16 channels x 128 notes

/** The event list of one block: a fixed array and its fill count. Appends beyond the array are dropped. */
struct BlockEventList
{
    BlockEvent* events = nullptr;
    int count = 0;
    int capacity = 0;

    bool isFull() const noexcept { return count >= capacity; }

    void add (const BlockEvent& event) noexcept
    {
        if (!isFull())
            events[count++] = event;
    }
};

} // namespace tembrel
