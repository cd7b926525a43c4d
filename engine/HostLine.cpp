#include "HostLine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tembrel
{
HostLine::Block HostLine::follow (double hostPpq, double hostBpm, double sampleRate, int64_t sample,
                                  bool onLine) noexcept
{
    if (onLine)
    {
        // A tempo change inside the last block, which ran at the old tempo throughout, leaves the line behind or
        // ahead of the host by up to that block at the difference of the tempos, until the host's position is
        // taken again.
        if (hostBpm != clock.bpm)
            tempoSlack = std::max (tempoSlack, lastBlockLength * std::abs (hostBpm - clock.bpm) / (60.0 * sampleRate));

        const double linePpq = clock.positionAt (sample);
        const double deviation = std::abs (hostPpq - linePpq);
        if (deviation <= jumpTolerance)
        {
            // Playing on: the host's figure differs only by its rounding. A new tempo runs from here.
            clock.setTempo (hostBpm, sampleRate, sample);
            auto timing = clock.timingAt (sample);
            timing.joinPpq = reachedPpq;
            return {timing, false};
        }

        if (deviation <= jumpTolerance + tempoSlack)
        {
            // Left behind or ahead by a tempo change: the host's position is taken, and the block's hits join the
            // last block's, so that none is lost or heard twice.
            clock = {hostPpq, sample, hostBpm, sampleRate};
            tempoSlack = 0.0;
            auto timing = clock.timingAt (sample);
            timing.joinPpq = reachedPpq;
            return {timing, false};
        }
    }

    clock = {hostPpq, sample, hostBpm, sampleRate};
    tempoSlack = 0.0;
    return {clock.timingAt (sample), onLine};
}

int HostLine::loopWrapSample (const BlockTiming& timing, int numSamples, const HostLoop& loop) noexcept
{
    // A line that ends within a rounding error of the loop's end reaches it: the host goes back to the start.
    constexpr double endTolerance = 1.0e-9;
    if (!loop.active || !(timing.ppqAt (0) < loop.endPpq - endTolerance) ||
        !(timing.ppqAt (numSamples) >= loop.endPpq - endTolerance))
        return -1;

    const double exact = std::ceil (timing.sampleAt (loop.endPpq) - 1.0e-7);
    return exact <= 0.0 ? 0 : (exact >= numSamples ? numSamples : static_cast<int> (exact));
}

BlockTiming HostLine::wrapLoop (const BlockTiming& timing, const HostLoop& loop) noexcept
{
    const double length = loop.endPpq - loop.startPpq;
    clock.segmentPpq -= length;
    // The part before the wrap ended a fraction of a sample past the loop's end, its hits included: this part runs
    // on from there, a loop's length back.
    auto wrapped = timing;
    wrapped.segmentPpq -= length;
    wrapped.joinPpq = std::numeric_limits<double>::quiet_NaN();
    return wrapped;
}

void HostLine::advance (const BlockTiming& timing, int numSamples) noexcept
{
    const double end = timing.ppqAt (numSamples);
    reachedPpq = std::isfinite (timing.joinPpq) ? std::max (timing.joinPpq, end) : end;
    lastBlockLength = numSamples;
}

} // namespace tembrel
