#pragma once

#include <cstdint>
#include <limits>

namespace tembrel
{
/** Beats in `samples` samples at `bpm` beats per minute and `rate` Hz, samples * bpm / (60 * rate), rounded
    once: a count whose length in beats is a double (192,000 samples at 120 BPM and 48 kHz: 8 beats) gives
    exactly that double, however the count was reached. */
double beatsInSamples (int64_t samples, double bpm, double rate) noexcept;

/** Samples in `beats` beats, beats * 60 * rate / bpm, the inverse of beatsInSamples and as exact: a hit whose
    time falls on a whole sample gives that whole number. */
double samplesInBeats (double beats, double bpm, double rate) noexcept;

/** The largest distance from beat 0 at which positions are scheduled: up to 2^24 beats a position's rounding
    stays below a thousandth of a sample at any rate and tempo the engine runs at, and whole cycles of a lane
    are counted exactly. Blocks that start beyond it schedule nothing. */
constexpr double maxHeldPpq = 16777216.0;

inline bool isHeldPosition (double ppq) noexcept { return ppq >= -maxHeldPpq && ppq <= maxHeldPpq; }

/** Where a block sits on the beat timeline. Positions are derived, never summed: the position of sample s of
    the block is segmentPpq + the beats of (blockOffset + s) samples, where the segment is the stretch of
    constant tempo that the block belongs to. One sample lasts bpm / (60 * sampleRate) beats. */
struct BlockTiming
{
    double segmentPpq = 0.0; // position of the segment's first sample
    double bpm = 120.0;
    double sampleRate = 48000.0;
    int64_t blockOffset = 0; // samples from the segment's first sample to the block's
    /** Where the previous block's hits ended, when a host moved the line between the two blocks: the block's
        hits begin there, those before its first sample sounding on it. Not finite: at the block's start. */
    double joinPpq = std::numeric_limits<double>::quiet_NaN();

    /** Position of sample `s` of the block (s may lie past its end). */
    double ppqAt (int64_t s) const noexcept
    {
        const int64_t samples = blockOffset + s;
        return samples == 0 ? segmentPpq : segmentPpq + beatsInSamples (samples, bpm, sampleRate);
    }

    /** Where position `ppq` falls, in samples from the block's first sample (fractional, possibly negative). */
    double sampleAt (double ppq) const noexcept
    {
        return samplesInBeats (ppq - segmentPpq, bpm, sampleRate) - static_cast<double> (blockOffset);
    }
};

/** The engine's own transport: a position at a sample of the callback's sample clock, and the tempo from there
    on. A change of tempo or rate starts a new segment at the position reached, so positions within a segment
    never accumulate rounding from block to block. */
struct TransportClock
{
    double segmentPpq = 0.0;
    int64_t segmentSample = 0;
    double bpm = 0.0;
    double sampleRate = 0.0;

    /** The transport stands at `ppq` at sample `sample`; the tempo runs on. */
    void restartAt (double ppq, int64_t sample) noexcept
    {
        segmentPpq = ppq;
        segmentSample = sample;
    }

    /** From `sample` on the transport runs at this tempo and rate; a change starts a new segment there. */
    void setTempo (double newBpm, double newRate, int64_t sample) noexcept
    {
        if (newBpm == bpm && newRate == sampleRate)
            return;
        restartAt (positionAt (sample), sample);
        bpm = newBpm;
        sampleRate = newRate;
    }

    /** The timing of a block that starts at `sample`. */
    BlockTiming timingAt (int64_t sample) const noexcept { return {segmentPpq, bpm, sampleRate, sample - segmentSample}; }

    double positionAt (int64_t sample) const noexcept { return timingAt (sample).ppqAt (0); }
};

} // namespace tembrel
