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

/** Beats within which a host's beat position and the beat of its sample position at its tempo count as one place:
    two ticks of a host that rounds its beat to 1/1920 (Ardour), its rounding and a tick of jitter. Further apart,
    the song's tempo changed earlier on (or the host counts its samples from elsewhere), and the host's beat holds. */
constexpr double hostSampleAgreement = 2.0 / 1920.0;

/** The block's transport: the engine's own (project tempo, own position, own play switch) unless
    `followHost`, in which case the host's play head decides. A host without a usable position (none, not
    finite, or beyond the positions the engine schedules from) leaves the block silent and says so. A host may round
    its beat position to its own ticks but counts samples exactly: where it gives its tempo and a sample position
    (at `sampleRate`) whose beat lies within `hostSampleAgreement` of its beat, the block starts on that exact beat.
    A loop counts while the host says it loops and gives its points, held positions with the end after the start. */
TransportDecision decideTransport (double projectBpm, double ownPpq, bool ownPlaying, bool followHost,
                                   juce::AudioPlayHead* playHead, double sampleRate) noexcept;

} // namespace tembrel
