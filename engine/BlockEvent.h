#pragma once

#include <cstdint>

namespace tembrel
{
/** One sample-accurate event of an audio block. */
struct BlockEvent
{
    int32_t sampleOffset = 0;
    int32_t laneIndex = 0;      // -1 for the queued switch
    int32_t stepIndex = 0;      // >= 0 sequenced step, -1 MIDI input, -2 queued switch, -3 preview
    int32_t hitVelocity = 0;    // MIDI input and preview hits only
    int32_t hitArticulation = 0;
};

constexpr int maxBlockEvents = 8192;
constexpr int numNoteOffSlots = 2048; // 16 channels x 128 notes

} // namespace tembrel
