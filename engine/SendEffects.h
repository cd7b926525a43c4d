#pragma once

#include "RackEngine.h"

#include <cstddef>
#include <cstdint>

namespace tembrel
{
/** The effects' share of a run of samples, fed by the lanes' send sums. */
struct SendBuffers
{
    const float* delayLeft;
    const float* delayRight;
    const float* reverbLeft;
    const float* reverbRight;
};

/** Dotted-eighth delay in samples at a tempo, kept inside a line of `lineLength` samples. */
uint64_t delayTimeSamples (double bpm, double rate, size_t lineLength) noexcept;

/** Runs the feedback delay and the cross-fed reverb over `count` samples and adds their output to the mix. */
void runSendEffects (RackEngine& engine, uint64_t delaySamples, const SendBuffers& sends, float* mixLeft,
                     float* mixRight, int count) noexcept;

} // namespace tembrel
