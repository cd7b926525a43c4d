#include "OutputStage.h"

#include <cmath>

namespace tembrel
{
namespace
{
    constexpr float defaultMaster = 0.75f;

    float softClip (float* channel, int numSamples, float gain, float peak) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float y = std::tanh (channel[i] * gain);
            channel[i] = y;
            const float magnitude = std::fabs (y);
            peak = magnitude > peak ? magnitude : peak;
        }
        return peak;
    }
} // namespace

float outputGain (float master, float trim) noexcept
{
    const float m = std::isfinite (master) ? master : defaultMaster;
    const float t = std::isfinite (trim) ? trim : 1.0f;
    const float gain = m * t;
    return std::isfinite (gain) ? gain : 0.0f;
}

float applyOutputStage (float* left, float* right, int numSamples, float gain) noexcept
{
    const float peak = softClip (left, numSamples, gain, 0.0f);
    return softClip (right, numSamples, gain, peak);
}

} // namespace tembrel
