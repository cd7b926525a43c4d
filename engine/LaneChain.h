#pragma once

#include "Project.h"
#include "RackEngine.h"
#include "VectorMath.h"

namespace tembrel
{
/** Lanes whose chains run side by side, one lane per vector element: lanes 4g to 4g + 3 form group g. */
constexpr int laneGroupSize = 4;
constexpr int numLaneGroups = numLanes / laneGroupSize;
static_assert (numLanes % laneGroupSize == 0);

/** A group's chain, pan and mix settings, derived from the lanes once per render call. */
struct LaneGroupCoefficients
{
    simd::Float4 lowShelfGain, highShelfGain;
    simd::Float4 b0, b1, b2, a1, a2;
    simd::Float4 attack, release, threshold, ratio, makeup;
    simd::Float4 panLeft, panRight, busGain, reverbSend, delaySend;
    simd::Int4 enabled; // all bits set for an enabled lane
};

/** Engine-wide coefficients of the two shelving one-pole filters at a rate. */
struct ShelfCoefficients
{
    float low = 0, high = 0;
};

/** Per-sample sums of a run, one partial sum per vector element. */
struct MixSums
{
    simd::Float4 dryLeft, dryRight, reverbLeft, reverbRight, delayLeft, delayRight;
};

LaneGroupCoefficients makeLaneGroupCoefficients (const Project& project, int group, double rate) noexcept;
ShelfCoefficients makeShelfCoefficients (double rate) noexcept;

/** Runs the four lanes of a group through shelves, peaking band, compressor and make-up gain (unless bypass),
    pans them and adds them to the mix and send sums. `left` and `right` hold the lanes' input with a stride of
    numLanes floats per sample. Disabled lanes add nothing and keep their state. */
void processLaneGroup (LaneState* states, const LaneGroupCoefficients& c, ShelfCoefficients shelves, float reverbLevel,
                       float delayLevel, const float* left, const float* right, MixSums* sums, int count,
                       bool bypass) noexcept;

} // namespace tembrel
