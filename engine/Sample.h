#pragma once

#include "LargePages.h"

namespace tembrel
{
/** One decoded stereo sound; never changed once published. A mono file fills both channels. */
struct Sample
{
    double sampleRate = 44100.0;
    LargeVector<float> left;
    LargeVector<float> right;
    bool mono = false; // right holds the same frames as left, so players may read left alone

    int numFrames() const noexcept { return (int) left.size(); }
};

} // namespace tembrel
