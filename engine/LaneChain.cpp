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

    template <typename Member> void gather (const LaneState* states, Member member, Floats& values) noexcept
    {
        for (int k = 0; k < laneGroupSize; ++k)
            values[k] = states[k].*member;
    }

    template <typename Member>
    void scatter (LaneState* states, Member member, const Floats& values, const Ints& enabled) noexcept
    {
        for (int k = 0; k < laneGroupSize; ++k)
            if (enabled[k] != 0)
                states[k].*member = values[k];
    }

    /** Samples start to start + 7 of each lane of a group: element k of samples[j] is sample start + j of the
        run that runs[k] points to. */
    inline void loadGroupSamples (const float* const (&runs)[laneGroupSize], int start,
                                  Floats (&samples)[laneGroupSize]) noexcept
    {
        for (int k = 0; k < laneGroupSize; ++k)
            std::memcpy (&samples[k], runs[k] + start, sizeof (Floats));
        simd::transpose (samples);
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

LaneGroupCoefficients makeLaneGroupCoefficients (const Project& project, int group, double rate, bool bypass,
                                                 LaneCoefficients* cache) noexcept
{
    LaneGroupCoefficients g{};
    for (int k = 0; k < laneGroupSize; ++k)
    {
        const Lane& lane = project.lanes[group * laneGroupSize + k];
        if (!lane.enabled)
        {
            // Neutral values keep the unused element finite.
            g.b0[k] = g.attack[k] = g.release[k] = g.ratio[k] = 1.0f;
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
        // Bypass leaves the make-up gain out with the rest of the chain.
        const float left = bypass ? c.panLeft : c.makeupGain * c.panLeft;
        const float right = bypass ? c.panRight : c.makeupGain * c.panRight;
        const float bus = project.busGains[std::clamp (lane.audioBus, 0, 2)];
        const float reverb = lane.reverb * project.reverbLevel;
        const float delay = lane.delay * project.delayLevel;
        g.dryLeft[k] = left * bus;
        g.dryRight[k] = right * bus;
        g.reverbLeft[k] = left * reverb;
        g.reverbRight[k] = right * reverb;
        g.delayLeft[k] = left * delay;
        g.delayRight[k] = right * delay;
        g.enabled[k] = -1;
    }
    return g;
}

ShelfCoefficients makeShelfCoefficients (double rate) noexcept
{
    return {(float) (1.0 - std::exp (-2.0 * pi * 220.0 / rate)), (float) (1.0 - std::exp (-2.0 * pi * 4500.0 / rate))};
}

namespace
{
    constexpr float decibelsPerNeper = 8.68588963806503655f;  // 20 / ln (10)
    constexpr float nepersPerDecibel = 0.115129254649702284f; // ln (10) / 20

    /** Adds a group's outputs to the sums of one sample, or with `first` starts the sums with them. */
    inline void addToMix (const LaneGroupCoefficients& c, MixSums& m, const Floats& outL, const Floats& outR,
                          bool first) noexcept
    {
        const Floats zero{};
        const Floats yL = c.enabled ? outL : zero;
        const Floats yR = c.enabled ? outR : zero;
        if (first)
            m = {yL * c.dryLeft, yR * c.dryRight, yL * c.reverbLeft, yR * c.reverbRight, yL * c.delayLeft,
                 yR * c.delayRight};
        else
        {
            m.dryLeft += yL * c.dryLeft;
            m.dryRight += yR * c.dryRight;
            m.reverbLeft += yL * c.reverbLeft;
            m.reverbRight += yR * c.reverbRight;
            m.delayLeft += yL * c.delayLeft;
            m.delayRight += yR * c.delayRight;
        }
    }

    /** One group's chain while it runs: its state, coefficients and the current eight samples. */
    struct GroupWork
    {
        GroupState s;
        const LaneGroupCoefficients* c;
        LaneState* states;
        Floats yL[laneGroupSize], yR[laneGroupSize];
        Floats envelopes[laneGroupSize]; // the envelope after each sample
        Ints acting;                     // lanes whose envelope passed the floor at one of the samples
    };

    inline void startWork (GroupWork& w, const LaneGroupRun& run) noexcept
    {
        const LaneState* states = run.states;
        GroupState& s = w.s;
        gather (states, &LaneState::lowLeft, s.lowLeft);
        gather (states, &LaneState::lowRight, s.lowRight);
        gather (states, &LaneState::highLeft, s.highLeft);
        gather (states, &LaneState::highRight, s.highRight);
        gather (states, &LaneState::envelope, s.envelope);
        gather (states, &LaneState::x1Left, s.x1Left);
        gather (states, &LaneState::x2Left, s.x2Left);
        gather (states, &LaneState::y1Left, s.y1Left);
        gather (states, &LaneState::y2Left, s.y2Left);
        gather (states, &LaneState::x1Right, s.x1Right);
        gather (states, &LaneState::x2Right, s.x2Right);
        gather (states, &LaneState::y1Right, s.y1Right);
        gather (states, &LaneState::y2Right, s.y2Right);
        w.c = run.coefficients;
        w.states = run.states;
    }

    inline void finishWork (const GroupWork& w) noexcept
    {
        const Ints& enabled = w.c->enabled;
        scatter (w.states, &LaneState::lowLeft, w.s.lowLeft, enabled);
        scatter (w.states, &LaneState::lowRight, w.s.lowRight, enabled);
        scatter (w.states, &LaneState::highLeft, w.s.highLeft, enabled);
        scatter (w.states, &LaneState::highRight, w.s.highRight, enabled);
        scatter (w.states, &LaneState::envelope, w.s.envelope, enabled);
        scatter (w.states, &LaneState::x1Left, w.s.x1Left, enabled);
        scatter (w.states, &LaneState::x2Left, w.s.x2Left, enabled);
        scatter (w.states, &LaneState::y1Left, w.s.y1Left, enabled);
        scatter (w.states, &LaneState::y2Left, w.s.y2Left, enabled);
        scatter (w.states, &LaneState::x1Right, w.s.x1Right, enabled);
        scatter (w.states, &LaneState::x2Right, w.s.x2Right, enabled);
        scatter (w.states, &LaneState::y1Right, w.s.y1Right, enabled);
        scatter (w.states, &LaneState::y2Right, w.s.y2Right, enabled);
    }

    /** Shelves, peaking band and compressor envelope of sample j: the filtered sample replaces yL[j] and yR[j].
        These are the chains that carry state from sample to sample; the rest of the work waits for a whole run.
        With `sameSides` the right side's input and state are the left side's, so the left side's results serve
        both (every operation would give the same bits). */
    template <bool sameSides>
    __attribute__ ((always_inline)) inline void filterSample (GroupWork& w, ShelfCoefficients shelves, int j) noexcept
    {
        const LaneGroupCoefficients& c = *w.c;
        GroupState& s = w.s;
        Floats xL = w.yL[j];
        s.lowLeft += shelves.low * (xL - s.lowLeft);
        s.highLeft += shelves.high * (xL - s.highLeft);
        xL = xL + c.lowShelfGain * s.lowLeft + c.highShelfGain * (xL - s.highLeft);
        const Floats yL = c.b0 * xL + c.b1 * s.x1Left + c.b2 * s.x2Left - c.a1 * s.y1Left - c.a2 * s.y2Left;
        s.x2Left = s.x1Left;
        s.x1Left = xL;
        s.y2Left = s.y1Left;
        s.y1Left = yL;
        w.yL[j] = yL;

        Floats peak = (Floats) ((Ints) yL & simd::magnitudeBits);
        if constexpr (sameSides)
        {
            w.yR[j] = yL;
        }
        else
        {
            Floats xR = w.yR[j];
            s.lowRight += shelves.low * (xR - s.lowRight);
            s.highRight += shelves.high * (xR - s.highRight);
            xR = xR + c.lowShelfGain * s.lowRight + c.highShelfGain * (xR - s.highRight);
            const Floats yR = c.b0 * xR + c.b1 * s.x1Right + c.b2 * s.x2Right - c.a1 * s.y1Right - c.a2 * s.y2Right;
            s.x2Right = s.x1Right;
            s.x1Right = xR;
            s.y2Right = s.y1Right;
            s.y1Right = yR;
            w.yR[j] = yR;
            const Floats magnitudeRight = (Floats) ((Ints) yR & simd::magnitudeBits);
            peak = peak > magnitudeRight ? peak : magnitudeRight;
        }

        // Peak envelope of the compressor.
        s.envelope += (peak - s.envelope) * (peak > s.envelope ? c.attack : c.release);
        w.envelopes[j] = s.envelope;
        w.acting |= s.envelope > c.compressionFloor;
    }

    /** Whether both sides' filter states hold the same bits in every lane. */
    inline bool sidesMatch (const GroupState& s) noexcept
    {
        const Ints differ = ((Ints) s.lowLeft ^ (Ints) s.lowRight) | ((Ints) s.highLeft ^ (Ints) s.highRight) |
                            ((Ints) s.x1Left ^ (Ints) s.x1Right) | ((Ints) s.x2Left ^ (Ints) s.x2Right) |
                            ((Ints) s.y1Left ^ (Ints) s.y1Right) | ((Ints) s.y2Left ^ (Ints) s.y2Right);
        return !simd::anyTrue (differ);
    }

    /** Compressor gain and mix of sample j (sums[j] belongs to it). */
    __attribute__ ((always_inline)) inline void compressAndMix (GroupWork& w, MixSums& sums, int j,
                                                                bool compressing, bool first) noexcept
    {
        const LaneGroupCoefficients& c = *w.c;
        Floats outL = w.yL[j];
        Floats outR = w.yR[j];

        // 20 log10 of the envelope against the threshold, then 10^(reduction / 20).
        if (compressing)
        {
            const Floats envelope = w.envelopes[j];
            const Ints acting = envelope > c.compressionFloor;
            if (simd::anyTrue (acting))
            {
                const Floats smallest = Floats{} + 1.0e-8f;
                Floats level;
                simd::log (envelope > smallest ? envelope : smallest, level);
                level = decibelsPerNeper * level;
                const Floats reduction = (level - c.threshold) / c.ratio + c.threshold - level;
                Floats reductionGain;
                simd::exp (reduction * nepersPerDecibel, reductionGain);
                const Floats gain = (acting & (level > c.threshold)) ? reductionGain : Floats{} + 1.0f;
                outL = outL * gain;
                outR = outR * gain;
            }
        }
        addToMix (c, sums, outL, outR, first);
    }

    /** One group's chains over a run, eight samples at a time: filters and envelope, then gains and mix. */
    TEMBREL_WIDE_VECTOR_CLONES void runGroup (const LaneGroupRun& run, ShelfCoefficients shelves, MixSums* sums,
                                              int count, bool first) noexcept
    {
        GroupWork w;
        startWork (w, run);

        // Lanes fed the same on both sides (every synthesised sound) keep equal states on both sides.
        const bool sameSides = run.sameSides && sidesMatch (w.s);

        for (int start = 0; start < count; start += laneGroupSize)
        {
            const int n = std::min (laneGroupSize, count - start);
            loadGroupSamples (run.left, start, w.yL);
            w.acting = Ints{};
            if (sameSides)
            {
                for (int j = 0; j < n; ++j)
                    filterSample<true> (w, shelves, j);
            }
            else
            {
                loadGroupSamples (run.right, start, w.yR);
                for (int j = 0; j < n; ++j)
                    filterSample<false> (w, shelves, j);
            }

            const bool compressing = simd::anyTrue (w.acting);
            for (int j = 0; j < n; ++j)
            {
                if (first)
                    compressAndMix (w, sums[start + j], j, compressing, true);
                else
                    compressAndMix (w, sums[start + j], j, compressing, false);
            }
        }

        if (sameSides)
        {
            w.s.lowRight = w.s.lowLeft;
            w.s.highRight = w.s.highLeft;
            w.s.x1Right = w.s.x1Left;
            w.s.x2Right = w.s.x2Left;
            w.s.y1Right = w.s.y1Left;
            w.s.y2Right = w.s.y2Left;
        }
        finishWork (w);
    }

    TEMBREL_WIDE_VECTOR_CLONES void mixBypassed (const LaneGroupRun& run, MixSums* sums, int count, bool first) noexcept
    {
        // Pan and gains only; the chains' states stay as they are.
        for (int start = 0; start < count; start += laneGroupSize)
        {
            Floats xL[laneGroupSize], xR[laneGroupSize];
            loadGroupSamples (run.left, start, xL);
            loadGroupSamples (run.right, start, xR);
            for (int j = 0; j < std::min (laneGroupSize, count - start); ++j)
                addToMix (*run.coefficients, sums[start + j], xL[j], xR[j], first);
        }
    }
} // namespace

void processLaneGroups (const LaneGroupRun* runs, int numRuns, ShelfCoefficients shelves, MixSums* sums, int count,
                        bool bypass) noexcept
{
    for (int g = 0; g < numRuns; ++g)
    {
        if (bypass)
            mixBypassed (runs[g], sums, count, g == 0);
        else
            runGroup (runs[g], shelves, sums, count, g == 0);
    }
}

} // namespace tembrel
