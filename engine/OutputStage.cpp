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

} // namespace

TEMBREL_WIDE_VECTOR_CLONES float softClip (float* channel, int numSamples, float gain) noexcept
{
    using simd::Floats;
    constexpr int width = simd::vectorWidth;
    Floats peak{};
    const auto clip = [&] (Floats v) noexcept
    {
        v = simd::tanh (v * gain);
        const Floats magnitude = simd::abs (v);
        peak = simd::select (magnitude > peak, magnitude, peak); // a NaN never becomes the peak
        return v;
    };

    int i = 0;
    for (; i + width <= numSamples; i += width)
    {
        Floats v;
        std::memcpy (&v, channel + i, sizeof v);
        v = clip (v);
        std::memcpy (channel + i, &v, sizeof v);
    }
    if (i < numSamples)
    {
        // The last short run is padded with zeros, which leave the peak alone.
        Floats v{};
        for (int k = 0; k < numSamples - i; ++k)
            v[k] = channel[i + k];
        v = clip (v);
        for (int k = 0; k < numSamples - i; ++k)
            channel[i + k] = v[k];
    }
    float largest = 0.0f;
    for (int k = 0; k < width; ++k)
        largest = std::max (largest, peak[k]);
    return largest;
}

float outputGain (float master, float trim) noexcept
{
    const float m = std::isfinite (master) ? master : defaultMaster;
    const float t = std::isfinite (trim) ? trim : 1.0f;
    const float gain = m * t;
    return std::isfinite (gain) ? gain : 0.0f;
}

float applyOutputStage (float* left, float* right, int numSamples, float gain) noexcept
{
    return std::max (softClip (left, numSamples, gain), softClip (right, numSamples, gain));
}

} // namespace tembrel
