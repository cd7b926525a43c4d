#pragma once

#include "HostLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tembrel
{
/** What one block plays: its tempo, its start position in beats and whether the transport runs. */
struct TransportDecision
{
    double bpm = 120.0;
    double startPpq = 0.0;
    bool plays = false;
    bool hostPositionMissing = false;
    HostLoop loop; // the host's loop, while it plays one
};

/** Tempo range accepted from a host; anything else falls back to the project tempo. */
constexpr double minHostBpm = 20.0;
constexpr double maxHostBpm = 400.0;

/** The block's transport: the engine's own (project tempo, own position, own play switch) unless
    `followHost`, in which case the host's play head decides. A host without a usable position (none, not
    finite, or beyond the positions the engine schedules from) leaves the block silent and says so. A loop counts
    while the host says it loops and gives its points, held positions with the end after the start. */
TransportDecision decideTransport (double projectBpm, double ownPpq, bool ownPlaying, bool followHost,
                                   juce::AudioPlayHead* playHead) noexcept;

} // namespace tembrel
