#include "LaneChain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tembrel
{
namespace
{
    constexpr double pi = 3.141592653589793238462643383279;
}

LaneCoefficients makeLaneCoefficients (const Lane& lane, double rate) noexcept
{
    LaneCoefficients c;
    c.lowShelfGain = (float) (std::pow (10.0, lane.low / 20.0) - 1.0);
    c.highShelfGain = (float) (std::pow (10.0, lane.high / 20.0) - 1.0);

    const double panAngle = ((double) lane.pan + 1.0) * pi / 4.0;
    c.panLeft = (float) std::cos (panAngle);
    c.panRight = (float) std::sin (panAngle);

    c.attack = (float) (1.0 - std::exp (-1.0 / (lane.attack * rate * 0.001)));
    c.release = (float) (1.0 - std::exp (-1.0 / (lane.release * rate * 0.001)));
    c.makeup = (float) std::pow (10.0, lane.makeup / 20.0);

    // Peaking band with a quality of 1; the limit keeps it below Nyquist at any rate.
    const double A = std::pow (10.0, lane.mid / 40.0);
    const double w0 = 2.0 * pi * std::min ((double) lane.midHz, 0.4 * rate) / rate;
    const double alpha = std::sin (w0) / 2.0;
    const double a0 = 1.0 + alpha / A;
    c.b0 = (float) ((1.0 + alpha * A) / a0);
    c.b1 = (float) (-2.0 * std::cos (w0) / a0);
    c.b2 = (float) ((1.0 - alpha * A) / a0);
    c.a1 = c.b1;
    c.a2 = (float) ((1.0 - alpha / A) / a0);

    c.threshold = lane.threshold;
    c.ratio = lane.ratio;
    // At ratio 1 the compressor applies 0 dB; below the floor its level stays under the threshold (with a
    // margin far wider than the rounding of the level), so the logarithm is skipped there.
    c.compressionFloor = lane.ratio == 1.0f ? std::numeric_limits<float>::infinity ()
                                            : (float) (std::pow (10.0, lane.threshold / 20.0) * 0.999);
    return c;
}

ShelfCoefficients makeShelfCoefficients (double rate) noexcept
{
    return {(float) (1.0 - std::exp (-2.0 * pi * 220.0 / rate)), (float) (1.0 - std::exp (-2.0 * pi * 4500.0 / rate))};
}

void processLaneChain (LaneState& state, const LaneCoefficients& c, ShelfCoefficients shelves, float* left,
                       float* right, int count) noexcept
{
    LaneState s = state;
    for (int i = 0; i < count; ++i)
    {
        float xL = left[i], xR = right[i];

        s.lowLeft += shelves.low * (xL - s.lowLeft);
        s.lowRight += shelves.low * (xR - s.lowRight);
        s.highLeft += shelves.high * (xL - s.highLeft);
        s.highRight += shelves.high * (xR - s.highRight);
        xL = xL + c.lowShelfGain * s.lowLeft + c.highShelfGain * (xL - s.highLeft);
        xR = xR + c.lowShelfGain * s.lowRight + c.highShelfGain * (xR - s.highRight);

        float yL = c.b0 * xL + c.b1 * s.x1Left + c.b2 * s.x2Left - c.a1 * s.y1Left - c.a2 * s.y2Left;
        float yR = c.b0 * xR + c.b1 * s.x1Right + c.b2 * s.x2Right - c.a1 * s.y1Right - c.a2 * s.y2Right;
        s.x2Left = s.x1Left;
        s.x1Left = xL;
        s.y2Left = s.y1Left;
        s.y1Left = yL;
        s.x2Right = s.x1Right;
        s.x1Right = xR;
        s.y2Right = s.y1Right;
        s.y1Right = yR;

        const float peak = std::max (std::abs (yL), std::abs (yR));
        s.envelope += (peak - s.envelope) * (peak > s.envelope ? c.attack : c.release);
        if (s.envelope > c.compressionFloor)
        {
            const float level = 20.0f * std::log10 (std::max (s.envelope, 0.00000001f));
            if (level > c.threshold)
            {
                const float gain = std::pow (10.0f, ((level - c.threshold) / c.ratio + c.threshold - level) / 20.0f);
                yL *= gain;
                yR *= gain;
            }
        }

        left[i] = yL * c.makeup;
        right[i] = yR * c.makeup;
    }
    state = s;
}

} // namespace tembrel
