#pragma once

#include "Project.h"
#include "RackEngine.h"
#include "VectorMath.h"

namespace tembrel
{
/** Lanes whose chains run side by side, one lane per vector element: lanes 8g to 8g + 7 form group g. */
constexpr int laneGroupSize = simd::vectorWidth;
constexpr int numLaneGroups = numLanes / laneGroupSize;
static_assert (numLanes % laneGroupSize == 0);

/** A group's chain, pan and mix settings, derived from the lanes once per render call. */
struct LaneGroupCoefficients
{
    simd::Floats lowShelfGain, highShelfGain;
    simd::Floats b0, b1, b2, a1, a2;
    simd::Floats attack, release, threshold, ratio, makeup;
    simd::Floats compressionFloor; // infinite where the lane's compressor cannot act
    simd::Floats panLeft, panRight, busGain, reverbSend, delaySend;
    simd::Ints enabled; // all bits set for an enabled lane
};

/** Engine-wide coefficients of the two shelving one-pole filters at a rate. */
struct ShelfCoefficients
{
    float low = 0, high = 0;
};

/** Per-sample sums of a run, one partial sum per vector element. */
struct MixSums
{
    simd::Floats dryLeft, dryRight, reverbLeft, reverbRight, delayLeft, delayRight;
};

/** The coefficients of group `group` of the project's lanes; `cache` holds the group's lanes' last coefficients. */
LaneGroupCoefficients makeLaneGroupCoefficients (const Project& project, int group, double rate,
                                                 LaneCoefficients* cache) noexcept;
ShelfCoefficients makeShelfCoefficients (double rate) noexcept;

/** Runs the four lanes of a group through shelves, peaking band, compressor and make-up gain (unless bypass),
    pans them and adds them to the mix and send sums. `left` and `right` hold the lanes' runs of input, each
    `laneStride` floats after the previous lane's. Disabled lanes add nothing and keep their state. */
void processLaneGroup (LaneState* states, const LaneGroupCoefficients& c, ShelfCoefficients shelves, float reverbLevel,
                       float delayLevel, const float* left, const float* right, int laneStride, MixSums* sums,
                       int count, bool bypass) noexcept;

} // namespace tembrel
