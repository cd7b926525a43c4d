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
    simd::Floats attack, release, threshold, ratio;
    simd::Floats compressionFloor; // infinite where the lane's compressor cannot act
    // What one unit of a lane's chain output adds to each mix sum: make-up gain, pan law and bus gain or send
    // level (times the effect's level) in one factor.
    simd::Floats dryLeft, dryRight, reverbLeft, reverbRight, delayLeft, delayRight;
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

/** The coefficients of group `group` of the project's lanes (mix factors without make-up gain when `bypass`); `cache` holds the group's lanes' last coefficients. */
LaneGroupCoefficients makeLaneGroupCoefficients (const Project& project, int group, double rate, bool bypass,
                                                 LaneCoefficients* cache) noexcept;
ShelfCoefficients makeShelfCoefficients (double rate) noexcept;

/** One group's part of a render chunk: its lanes' states and coefficients, and each lane's runs of input (a lane
    whose input is the same on both sides may point both at one run). */
struct LaneGroupRun
{
    LaneState* states; // the group's eight lane states
    const LaneGroupCoefficients* coefficients;
    const float* left[laneGroupSize];
    const float* right[laneGroupSize];
    bool sameSides; // every lane's right run is its left run
};

/** Runs the eight lanes of each group through shelves, peaking band, compressor and make-up gain (unless bypass),
    pans them and adds them to the mix and send sums, group after group in the order given (the first group's
    outputs replace what the sums held, so they need no clearing; with no groups the sums are left alone). Every run must be
    readable (and defined) in whole runs of eight samples: to `count` rounded up to a multiple of eight. Disabled
    lanes add nothing and keep their state. */
void processLaneGroups (const LaneGroupRun* runs, int numRuns, ShelfCoefficients shelves, MixSums* sums, int count,
                        bool bypass) noexcept;

} // namespace tembrel
