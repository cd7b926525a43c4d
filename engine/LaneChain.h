#pragma once

#include "Project.h"
#include "RackEngine.h"

namespace tembrel
{
/** One lane's chain settings, turned into filter and gain coefficients once per render call. */
struct LaneCoefficients
{
    float lowShelfGain = 0, highShelfGain = 0;
    float panLeft = 0, panRight = 0;
    float attack = 0, release = 0;
    float makeup = 1;
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float threshold = 0, ratio = 1;
    float compressionFloor = 0; // envelope at or below which the level cannot exceed the threshold
};

/** Engine-wide coefficients of the two shelving one-pole filters at a rate. */
struct ShelfCoefficients
{
    float low = 0, high = 0;
};

LaneCoefficients makeLaneCoefficients (const Lane& lane, double rate) noexcept;
ShelfCoefficients makeShelfCoefficients (double rate) noexcept;

/** Runs a lane's signal through shelves, peaking band, compressor and make-up gain, in place. */
void processLaneChain (LaneState& state, const LaneCoefficients& c, ShelfCoefficients shelves, float* left,
                       float* right, int count) noexcept;

} // namespace tembrel
