/*
 * Turns the master and trim values into one finite gain and soft-clips each channel through tanh
 * in vector-width runs, returning the peak magnitude.
 */
#include "OutputStage.h"

#include "VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tembrel
{
namespace
{
    constexpr float defaultMaster = 0.75f;

    /** v becomes tanh (v * gain); raises `peak` to the result's magnitudes (a NaN never becomes the peak). */
    TEMBREL_VECTOR_INLINE void clipVector (simd::Floats& v, float gain, simd::Floats& peak) noexcept
    {
        simd::tanh (v * gain, v);
        // Clearing the sign bits gives |v|; a comparison with NaN is false, so that lane keeps its
        // earlier peak.
        const auto magnitude = (simd::Floats) ((simd::Ints) v & simd::magnitudeBits);
        peak = magnitude > peak ? magnitude : peak;
    }
} // namespace

TEMBREL_WIDE_VECTOR_CLONES float softClip (float* channel, int numSamples, float gain) noexcept
{
    using simd::Floats;
    constexpr int width = simd::vectorWidth;
    Floats peak{};

    int i = 0;
    for (; i + width <= numSamples; i += width)
    {
        Floats v;
        // memcpy moves each run between the channel and a vector without needing aligned memory.
        std::memcpy (&v, channel + i, sizeof v);
        clipVector (v, gain, peak);
        std::memcpy (channel + i, &v, sizeof v);
    }
    if (i < numSamples)
    {
        // The last short run is padded with zeros, which leave the peak alone.
        Floats v{};
        for (int k = 0; k < numSamples - i; ++k)
            v[k] = channel[i + k];
        clipVector (v, gain, peak);
        for (int k = 0; k < numSamples - i; ++k)
            channel[i + k] = v[k];
    }
    float largest = 0.0f;
    // The peak vector holds one maximum per lane, and the largest of them is the channel's peak.
    for (int k = 0; k < width; ++k)
        largest = std::max (largest, peak[k]);
    return largest;
}

float outputGain (float master, float trim) noexcept
{
    const float m = std::isfinite (master) ? master : defaultMaster;
    const float t = std::isfinite (trim) ? trim : 1.0f;
    const float gain = m * t;
    // Finite factors can still overflow: 1e30 * 1e30 is infinite, so the gain becomes 0; a NaN
    // master with trim 2 gives 0.75 * 2 = 1.5.
    return std::isfinite (gain) ? gain : 0.0f;
}

float applyOutputStage (float* left, float* right, int numSamples, float gain) noexcept
{
    return std::max (softClip (left, numSamples, gain), softClip (right, numSamples, gain));
}

} // namespace tembrel
