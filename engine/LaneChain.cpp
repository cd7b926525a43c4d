#include "LaneChain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tembrel
{
namespace
{
    constexpr double pi = 3.141592653589793238462643383279;

    using simd::Floats;
    using simd::Ints;

    /** A group's running state, one lane per element. */
    struct GroupState
    {
        Floats lowLeft, lowRight, highLeft, highRight, envelope;
        Floats x1Left, x2Left, y1Left, y2Left, x1Right, x2Right, y1Right, y2Right;
    };

    template <typename Member> Floats gather (const LaneState* states, Member member) noexcept
    {
        Floats values;
        for (int k = 0; k < laneGroupSize; ++k)
            values[k] = states[k].*member;
        return values;
    }

    template <typename Member>
    void scatter (LaneState* states, Member member, const Floats& values, const Ints& enabled) noexcept
    {
        for (int k = 0; k < laneGroupSize; ++k)
            if (enabled[k] != 0)
                states[k].*member = values[k];
    }

    /** Sample i of each lane of a group, the lanes' runs `laneStride` floats apart. */
    inline Floats sampleOfGroup (const float* runs, int laneStride, int i) noexcept
    {
        Floats values;
        for (int k = 0; k < laneGroupSize; ++k)
            values[k] = runs[k * laneStride + i];
        return values;
    }

    bool sameSettings (const LaneCoefficients& c, const Lane& lane, double rate) noexcept
    {
        return c.rate == rate && c.low == lane.low && c.high == lane.high && c.pan == lane.pan &&
               c.attack == lane.attack && c.release == lane.release && c.makeup == lane.makeup && c.mid == lane.mid &&
               c.midHz == lane.midHz;
    }

    /** Coefficients computed in double precision and kept in single precision. */
    void computeLaneCoefficients (LaneCoefficients& c, const Lane& lane, double rate) noexcept
    {
        c.low = lane.low;
        c.high = lane.high;
        c.pan = lane.pan;
        c.attack = lane.attack;
        c.release = lane.release;
        c.makeup = lane.makeup;
        c.mid = lane.mid;
        c.midHz = lane.midHz;
        c.threshold = lane.threshold;
        c.rate = rate;

        c.lowShelfGain = (float) (std::pow (10.0, lane.low / 20.0) - 1.0);
        c.highShelfGain = (float) (std::pow (10.0, lane.high / 20.0) - 1.0);

        const double panAngle = ((double) lane.pan + 1.0) * pi / 4.0;
        c.panLeft = (float) std::cos (panAngle);
        c.panRight = (float) std::sin (panAngle);

        c.attackCoefficient = (float) (1.0 - std::exp (-1.0 / (lane.attack * rate * 0.001)));
        c.releaseCoefficient = (float) (1.0 - std::exp (-1.0 / (lane.release * rate * 0.001)));
        c.makeupGain = (float) std::pow (10.0, lane.makeup / 20.0);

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

        // The margin is far wider than the rounding of the level, so no envelope above the threshold is missed.
        c.compressionFloor = (float) (std::pow (10.0, lane.threshold / 20.0) * 0.999);
    }
} // namespace

LaneGroupCoefficients makeLaneGroupCoefficients (const Project& project, int group, double rate,
                                                 LaneCoefficients* cache) noexcept
{
    LaneGroupCoefficients g{};
    for (int k = 0; k < laneGroupSize; ++k)
    {
        const Lane& lane = project.lanes[group * laneGroupSize + k];
        if (!lane.enabled)
        {
            // Neutral values keep the unused element finite.
            g.b0[k] = g.attack[k] = g.release[k] = g.ratio[k] = g.makeup[k] = 1.0f;
            g.compressionFloor[k] = std::numeric_limits<float>::infinity();
            continue;
        }

        LaneCoefficients& c = cache[k];
        if (!sameSettings (c, lane, rate))
            computeLaneCoefficients (c, lane, rate);

        g.lowShelfGain[k] = c.lowShelfGain;
        g.highShelfGain[k] = c.highShelfGain;
        g.b0[k] = c.b0;
        g.b1[k] = c.b1;
        g.b2[k] = c.b2;
        g.a1[k] = c.a1;
        g.a2[k] = c.a2;
        g.attack[k] = c.attackCoefficient;
        g.release[k] = c.releaseCoefficient;
        g.threshold[k] = lane.threshold;
        g.ratio[k] = lane.ratio;
        // At ratio 1 the curve is 0 dB at every level.
        g.compressionFloor[k] = lane.ratio == 1.0f ? std::numeric_limits<float>::infinity() : c.compressionFloor;
        g.makeup[k] = c.makeupGain;
        g.panLeft[k] = c.panLeft;
        g.panRight[k] = c.panRight;
        g.busGain[k] = project.busGains[std::clamp (lane.audioBus, 0, 2)];
        g.reverbSend[k] = lane.reverb;
        g.delaySend[k] = lane.delay;
        g.enabled[k] = -1;
    }
    return g;
}

ShelfCoefficients makeShelfCoefficients (double rate) noexcept
{
    return {(float) (1.0 - std::exp (-2.0 * pi * 220.0 / rate)), (float) (1.0 - std::exp (-2.0 * pi * 4500.0 / rate))};
}

TEMBREL_WIDE_VECTOR_CLONES void processLaneGroup (LaneState* states, const LaneGroupCoefficients& c,
                                                  ShelfCoefficients shelves, float reverbLevel, float delayLevel,
                                                  const float* left, const float* right, int laneStride, MixSums* sums,
                                                  int count, bool bypass) noexcept
{
    const Floats zero = simd::splat (0.0f);

    if (bypass)
    {
        // Pan and gains only; the chains' states stay as they are.
        for (int i = 0; i < count; ++i)
        {
            const Floats xL = sampleOfGroup (left, laneStride, i);
            const Floats xR = sampleOfGroup (right, laneStride, i);
            const Floats pL = simd::select (c.enabled, xL * c.panLeft, zero);
            const Floats pR = simd::select (c.enabled, xR * c.panRight, zero);
            MixSums& m = sums[i];
            m.dryLeft += pL * c.busGain;
            m.dryRight += pR * c.busGain;
            m.reverbLeft += pL * c.reverbSend * reverbLevel;
            m.reverbRight += pR * c.reverbSend * reverbLevel;
            m.delayLeft += pL * c.delaySend * delayLevel;
            m.delayRight += pR * c.delaySend * delayLevel;
        }
        return;
    }

    GroupState s{gather (states, &LaneState::lowLeft),  gather (states, &LaneState::lowRight),
                 gather (states, &LaneState::highLeft), gather (states, &LaneState::highRight),
                 gather (states, &LaneState::envelope), gather (states, &LaneState::x1Left),
                 gather (states, &LaneState::x2Left),   gather (states, &LaneState::y1Left),
                 gather (states, &LaneState::y2Left),   gather (states, &LaneState::x1Right),
                 gather (states, &LaneState::x2Right),  gather (states, &LaneState::y1Right),
                 gather (states, &LaneState::y2Right)};

    const Floats aLow = simd::splat (shelves.low);
    const Floats aHigh = simd::splat (shelves.high);
    const Floats floorLevel = simd::splat (0.00000001f);
    const Floats one = simd::splat (1.0f);
    constexpr float decibelsPerNeper = 8.68588963806503655f;  // 20 / ln (10)
    constexpr float nepersPerDecibel = 0.115129254649702284f; // ln (10) / 20

    for (int i = 0; i < count; ++i)
    {
        Floats xL = sampleOfGroup (left, laneStride, i);
        Floats xR = sampleOfGroup (right, laneStride, i);

        s.lowLeft += aLow * (xL - s.lowLeft);
        s.lowRight += aLow * (xR - s.lowRight);
        s.highLeft += aHigh * (xL - s.highLeft);
        s.highRight += aHigh * (xR - s.highRight);
        xL = xL + c.lowShelfGain * s.lowLeft + c.highShelfGain * (xL - s.highLeft);
        xR = xR + c.lowShelfGain * s.lowRight + c.highShelfGain * (xR - s.highRight);

        Floats yL = c.b0 * xL + c.b1 * s.x1Left + c.b2 * s.x2Left - c.a1 * s.y1Left - c.a2 * s.y2Left;
        Floats yR = c.b0 * xR + c.b1 * s.x1Right + c.b2 * s.x2Right - c.a1 * s.y1Right - c.a2 * s.y2Right;
        s.x2Left = s.x1Left;
        s.x1Left = xL;
        s.y2Left = s.y1Left;
        s.y1Left = yL;
        s.x2Right = s.x1Right;
        s.x1Right = xR;
        s.y2Right = s.y1Right;
        s.y1Right = yR;

        // Peak compressor: 20 log10 of the envelope against the threshold, then 10^(reduction / 20).
        const Floats peak = simd::max (simd::abs (yL), simd::abs (yR));
        s.envelope += (peak - s.envelope) * simd::select (peak > s.envelope, c.attack, c.release);
        const Ints acting = s.envelope > c.compressionFloor;
        if (simd::anyTrue (acting))
        {
            const Floats level = decibelsPerNeper * simd::log (simd::max (s.envelope, floorLevel));
            const Floats reduction = (level - c.threshold) / c.ratio + c.threshold - level;
            const Floats gain =
                simd::select (acting & (level > c.threshold), simd::exp (reduction * nepersPerDecibel), one);
            yL = yL * gain;
            yR = yR * gain;
        }
        yL = yL * c.makeup;
        yR = yR * c.makeup;

        const Floats pL = simd::select (c.enabled, yL * c.panLeft, zero);
        const Floats pR = simd::select (c.enabled, yR * c.panRight, zero);
        MixSums& m = sums[i];
        m.dryLeft += pL * c.busGain;
        m.dryRight += pR * c.busGain;
        m.reverbLeft += pL * c.reverbSend * reverbLevel;
        m.reverbRight += pR * c.reverbSend * reverbLevel;
        m.delayLeft += pL * c.delaySend * delayLevel;
        m.delayRight += pR * c.delaySend * delayLevel;
    }

    scatter (states, &LaneState::lowLeft, s.lowLeft, c.enabled);
    scatter (states, &LaneState::lowRight, s.lowRight, c.enabled);
    scatter (states, &LaneState::highLeft, s.highLeft, c.enabled);
    scatter (states, &LaneState::highRight, s.highRight, c.enabled);
    scatter (states, &LaneState::envelope, s.envelope, c.enabled);
    scatter (states, &LaneState::x1Left, s.x1Left, c.enabled);
    scatter (states, &LaneState::x2Left, s.x2Left, c.enabled);
    scatter (states, &LaneState::y1Left, s.y1Left, c.enabled);
    scatter (states, &LaneState::y2Left, s.y2Left, c.enabled);
    scatter (states, &LaneState::x1Right, s.x1Right, c.enabled);
    scatter (states, &LaneState::x2Right, s.x2Right, c.enabled);
    scatter (states, &LaneState::y1Right, s.y1Right, c.enabled);
    scatter (states, &LaneState::y2Right, s.y2Right, c.enabled);
}

} // namespace tembrel
