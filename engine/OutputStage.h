#pragma once

namespace tembrel
{
/** The output gain from the "master" value and the trim; a factor that is not finite (a restored
    state can carry one) falls back to its neutral value, so the gain is always finite. */
float outputGain (float master, float trim) noexcept;

/** Soft-clips a channel through tanh (x * gain) in place; returns the largest absolute result. */
float softClip (float* channel, int numSamples, float gain) noexcept;

/** Soft-clips both channels through tanh (x * gain) in place; returns the largest absolute result. */
float applyOutputStage (float* left, float* right, int numSamples, float gain) noexcept;

} // namespace tembrel
