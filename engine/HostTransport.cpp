#include "HostTransport.h"
#include "TransportClock.h"

#include <cmath>

namespace tembrel
{
TransportDecision decideTransport (double projectBpm, double ownPpq, bool ownPlaying, bool followHost,
                                   juce::AudioPlayHead* playHead) noexcept
{
    TransportDecision decision{projectBpm, ownPpq, ownPlaying, false, {}};
    if (!followHost)
        return decision;

    decision.plays = false;
    decision.hostPositionMissing = true;

    if (playHead == nullptr)
        return decision;

    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return decision;

    if (const auto bpm = position->getBpm();
        bpm.hasValue() && std::isfinite (*bpm) && *bpm >= minHostBpm && *bpm <= maxHostBpm)
        decision.bpm = *bpm;

    // A position too far out to schedule from counts as none: the block stays silent until the host returns.
    if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && isHeldPosition (*ppq))
    {
        decision.startPpq = *ppq;
        decision.plays = position->getIsPlaying();
        decision.hostPositionMissing = false;
    }

    if (const auto points = position->getLoopPoints();
        position->getIsLooping() && points.hasValue() && isHeldPosition (points->ppqStart) &&
        isHeldPosition (points->ppqEnd) && points->ppqEnd > points->ppqStart)
        decision.loop = {true, points->ppqStart, points->ppqEnd};

    return decision;
}

} // namespace tembrel
