#pragma once

#include "TransportClock.h"

#include <cstdint>

namespace tembrel
{
/** A loop the host plays (its start and end in beats), as it reports it with the block. */
struct HostLoop
{
    bool active = false;
    double startPpq = 0.0;
    double endPpq = 0.0;
};

/** The line on which blocks follow a host's transport. A host may give each block's start rounded to its own
    ticks, or jittered by one; taking every figure as it comes would schedule a step on a block boundary twice,
    or move the grid. So the host's position (exact where its sample position tells it: decideTransport) is taken
    only where it starts playing, jumps (a seek or a loop wrap: further from the line than `jumpTolerance`, and
    than a tempo change inside a block explains) or changes tempo inside a block; while it plays on, every block
    starts exactly where the previous one ended, and a new tempo runs on from there. The line goes back to a loop's
    start itself where it reaches the loop's end: a host may run a block past the end and give the position after
    the wrap only with its next block. */
struct HostLine
{
    /** Beats between the line and the host's position beyond which the host jumped. */
    static constexpr double jumpTolerance = 0.001;

    struct Block
    {
        BlockTiming timing;
        bool jumped = false; // the host left the line: a seek or a loop wrap
    };

    /** The timing of a block that plays at host position `hostPpq` and tempo `hostBpm`, from sample `sample` of
        the callback's clock; `onLine`: the previous block played on this line, right before this one. */
    Block follow (double hostPpq, double hostBpm, double sampleRate, int64_t sample, bool onLine) noexcept;

    /** The sample of a block of `numSamples` on `timing` at which the line reaches the end of the host's loop
        (at most `numSamples`: the block ends there), or -1 when the loop does not end inside the block. */
    static int loopWrapSample (const BlockTiming& timing, int numSamples, const HostLoop& loop) noexcept;

    /** The line goes back by the loop's length: the timing of the block's samples from its wrap sample on. */
    BlockTiming wrapLoop (const BlockTiming& timing, const HostLoop& loop) noexcept;

    /** The block of `numSamples` that `follow` gave (or its part after a loop's wrap) ended: the next one joins it
        there. */
    void advance (const BlockTiming& timing, int numSamples) noexcept;

    TransportClock clock;
    double reachedPpq = 0.0; // where the last block's hits ended
    double tempoSlack = 0.0; // beats the line may stand off the host since a tempo change
    int lastBlockLength = 0;
};

} // namespace tembrel
