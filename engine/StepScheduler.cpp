#include "StepScheduler.h"

#include <algorithm>
#include <cmath>

namespace tembrel
{
namespace
{
    // Tolerances: a hit exactly on a block boundary belongs to the later block, and a hit whose
    // position lands a hair below a whole sample still counts as that sample.
    constexpr double edgeTolerance = 1.0e-10;
    constexpr double sampleTolerance = 1.0e-7;
    constexpr double stepBeats = 0.25;
    constexpr double cycleMargin = 1.0e-6; // beats; far wider than the rounding of positions in a long session
} // namespace

bool anyLaneSoloed (const Lane (&lanes)[numLanes]) noexcept
{
    for (const auto& lane : lanes)
        if (lane.enabled && lane.solo)
            return true;
    return false;
}

void scheduleSteps (const Project& project, int first, int count, double originPpq, const BlockTiming& timing,
                    BlockEventList& list) noexcept
{
    const double t = timing.bpm;
    const double r = timing.sampleRate;
    if (!std::isfinite (t) || t <= 0.0 || !std::isfinite (r) || r <= 0.0 || count < 1)
        return;

    // Both edges are positions derived from the sample count, so consecutive ranges meet exactly; a hit's sample
    // is derived the same way back from its position. A block that joins the previous one elsewhere than at its
    // own start begins its hits where the previous block's ended.
    const bool joins = first == 0 && std::isfinite (timing.joinPpq);
    const double start = (joins ? timing.joinPpq : timing.ppqAt (first)) - originPpq;
    const double end = timing.ppqAt (first + count) - originPpq;
    if (!isHeldPosition (start) || !std::isfinite (end))
        return;

    const bool soloActive = anyLaneSoloed (project.lanes);

    for (int laneIndex = 0; laneIndex < numLanes; ++laneIndex)
    {
        const auto& lane = project.lanes[laneIndex];
        if (!isLaneAudible (lane, soloActive) || lane.length <= 0)
            continue;

        const int length = lane.length < numSteps ? lane.length : numSteps;
        const double period = length * stepBeats;

        // Where the block starts within the lane's cycle: a step far from the block's stretch of the cycle
        // cannot sound in it, which spares the exact test below for nearly every step.
        const double phase = start - std::floor (start / period) * period;
        const double inversePeriod = 1.0 / period;

        for (int k = 0; k < length; ++k)
        {
            const auto& step = lane.steps[k];
            if (!step.on)
                continue;

            const double m = k * stepBeats + step.offset * t / 60000.0;
            // Beats from the block's start to the step's next time (to rounding, which the margin covers).
            const double ahead = (m - phase) - std::floor ((m - phase) * inversePeriod) * period;
            if (ahead > end - start + cycleMargin && ahead < period - cycleMargin)
                continue;
            const double firstCycle = std::floor ((start - m) / period);
            const double lastCycle = std::ceil ((end - m) / period);

            for (double j = firstCycle; j <= lastCycle; j += 1.0)
            {
                const double v = j * period + m;
                if (!(start - edgeTolerance <= v && v < end - edgeTolerance))
                    continue;

                // A hit of the range that lies before the block's first sample (within the edge tolerance, or
                // joined from the previous block) sounds on it.
                const double w = std::max (0.0, std::floor (timing.sampleAt (v + originPpq) - first + sampleTolerance));
                if (!(w < count))
                    continue;

                if (list.isFull())
                    return;
                list.add ({first + static_cast<int> (w), laneIndex, k, 0, 0});
            }
        }
    }
}

} // namespace tembrel
