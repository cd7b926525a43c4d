#include "HostTransport.h"
#include "TransportClock.h"

#include <cmath>

namespace tembrel
{
namespace
{
    /** The host's beat `hostPpq`, or the exact beat of its sample position where the two agree. JUCE's VST3 wrapper
        gives a position before the timeline's start as sample 0, so sample 0 says nothing (and beat 0 is exact). */
    double exactHostPosition (double hostPpq, const juce::Optional<juce::int64>& hostSample, double hostBpm,
                              double sampleRate) noexcept
    {
        if (!hostSample.hasValue() || *hostSample <= 0 || !(sampleRate > 0.0) || !std::isfinite (sampleRate))
            return hostPpq;
        const double samplesPpq = beatsInSamples (*hostSample, hostBpm, sampleRate);
        return std::abs (samplesPpq - hostPpq) <= hostSampleAgreement && isHeldPosition (samplesPpq) ? samplesPpq
                                                                                                     : hostPpq;
    }
} // namespace

TransportDecision decideTransport (double projectBpm, double ownPpq, bool ownPlaying, bool followHost,
                                   juce::AudioPlayHead* playHead, double sampleRate) noexcept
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

    const auto bpm = position->getBpm();
    const bool hostTempo = bpm.hasValue() && std::isfinite (*bpm) && *bpm >= minHostBpm && *bpm <= maxHostBpm;
    if (hostTempo)
        decision.bpm = *bpm;

    // A position too far out to schedule from counts as none: the block stays silent until the host returns.
    if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && isHeldPosition (*ppq))
    {
        decision.startPpq = hostTempo ? exactHostPosition (*ppq, position->getTimeInSamples(), *bpm, sampleRate) : *ppq;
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
