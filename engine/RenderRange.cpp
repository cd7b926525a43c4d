#include "LaneChain.h"
#include "RackEngine.h"
#include "SendEffects.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tembrel
{
namespace
{
    // Runs are rendered in short chunks so that every voice and every lane works on a small block at a time.
    constexpr int chunkSize = 64;
    static_assert (chunkSize % simd::vectorWidth == 0);

    struct RenderSetup
    {
        const Project* project;
        double rate, inverseRate;
        bool bypass;
        ShelfCoefficients shelves;
        uint64_t delaySamples;
        bool audible[numLanes];
        bool groupEnabled[numLaneGroups];
        LaneGroupCoefficients groups[numLaneGroups];
    };

    /** What a lane has taken in the current chunk: a lane with only mono input keeps it in its left run alone. */
    enum class LaneFeed : uint8_t
    {
        none,
        mono,
        stereo
    };

    /** Each lane's sums are one contiguous run, so that voices add whole vectors at a time. */
    struct ChunkBuffers
    {
        alignas (32) float laneLeft[numLanes * chunkSize]; // sample i of lane k at k * chunkSize + i
        alignas (32) float laneRight[numLanes * chunkSize];
        LaneFeed laneFeed[numLanes];
        MixSums sums[chunkSize];
        float dryLeft[chunkSize], dryRight[chunkSize];
        float delayLeft[chunkSize], delayRight[chunkSize];
        float reverbLeft[chunkSize], reverbRight[chunkSize];
    };

    float sumOf (const simd::Floats& v) noexcept
    {
        static_assert (simd::vectorWidth == 8);
        return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7]));
    }

    bool isSilent (const LaneState& s) noexcept
    {
        return s.lowLeft == 0 && s.lowRight == 0 && s.highLeft == 0 && s.highRight == 0 && s.envelope == 0 &&
               s.x1Left == 0 && s.x2Left == 0 && s.y1Left == 0 && s.y2Left == 0 && s.x1Right == 0 && s.x2Right == 0 &&
               s.y1Right == 0 && s.y2Right == 0;
    }

    /** Makes a lane ready for input: its left run is cleared on first use (the whole run, past the chunk's count
        too: the lane chains read runs eight samples at a time), and the first stereo input copies the left run to the
        right one. Returns the right run, or null while the lane's input is the same on both sides (left only). */
    float* feedLane (ChunkBuffers& b, int lane, bool stereo) noexcept
    {
        LaneFeed& feed = b.laneFeed[lane];
        float* left = b.laneLeft + lane * chunkSize;
        float* right = b.laneRight + lane * chunkSize;
        if (feed == LaneFeed::none)
        {
            std::fill (left, left + chunkSize, 0.0f);
            feed = LaneFeed::mono;
        }
        if (stereo && feed == LaneFeed::mono)
        {
            std::copy (left, left + chunkSize, right);
            feed = LaneFeed::stereo;
        }
        return feed == LaneFeed::stereo ? right : nullptr;
    }

    /** Adds every voice's samples to its lane; returns whether a voice needs the real-time model. */
    TEMBREL_WIDE_VECTOR_CLONES bool renderVoices (RackEngine& engine, const RenderSetup& setup, ChunkBuffers& b,
                                                  int count) noexcept
    {
        const Lane* lanes = setup.project->lanes;
        bool needsModel = false;

        for (auto& voice : engine.voices)
        {
            if (!voice.sounding)
                continue;

            const int laneIndex = voice.laneIndex;
            if (laneIndex < 0 || laneIndex >= numLanes)
            {
                voice.sounding = false;
                continue;
            }

            // Muting, soloing another lane or switching the internal route off cuts voices at once.
            const Lane& lane = lanes[laneIndex];
            if (!voice.isPreview && !(setup.audible[laneIndex] && lane.routeInternal))
            {
                voice.sounding = false;
                continue;
            }

            if (voice.buffer == nullptr)
            {
                feedLane (b, laneIndex, false);
                needsModel = true;
                continue;
            }

            const Sample& sample = *voice.buffer;
            const bool mono = sample.mono;
            const float* left = sample.left.data();
            const float* right = mono ? left : sample.right.data();
            const size_t frames = sample.left.size();
            const double increment = sample.sampleRate / setup.rate;
            const float gain = voice.velocityGain * lane.gain;
            double position = voice.readPosition;
            if (!(increment > 0.0 && increment < 1.0e6) || sample.right.size() < frames || !(position >= 0.0))
            {
                voice.sounding = false; // not a playable sample record
                continue;
            }

            float* __restrict sumLeft = b.laneLeft + laneIndex * chunkSize;
            float* __restrict sumRight = feedLane (b, laneIndex, !mono); // null: add to the left run alone

            if (increment == 1.0 && position == std::floor (position))
            {
                // A buffer at the engine's rate read from a whole frame: interpolation returns the frames
                // themselves, so the run is a plain scaled copy.
                const auto first = (size_t) position;
                const size_t available = first + 1 < frames ? frames - 1 - first : 0;
                const int n = (int) std::min ((size_t) count, available);
                // Many voices stream at once: ask for the next chunk's frames early.
                if (first + 2 * chunkSize < frames)
                {
                    __builtin_prefetch (left + first + chunkSize * 2);
                    __builtin_prefetch (right + first + chunkSize * 2);
                }

                const float* fromLeft = left + first;
                const float* fromRight = right + first;
                if (sumRight == nullptr)
                {
                    for (int i = 0; i < n; ++i)
                        sumLeft[i] += fromLeft[i] * gain;
                }
                else
                {
                    for (int i = 0; i < n; ++i)
                    {
                        sumLeft[i] += fromLeft[i] * gain;
                        sumRight[i] += fromRight[i] * gain;
                    }
                }
                voice.readPosition = position + n;
                voice.age += n * setup.inverseRate;
                if (n < count)
                    voice.sounding = false;
                continue;
            }

            const double end = (double) frames - 1.0;
            int n = 0;
            if (position < end)
            {
                n = (int) std::min ((double) count, std::ceil ((end - position) / increment));
                while (n > 0 && position + (n - 1) * increment >= end)
                    --n;
                while (n < count && position + n * increment < end)
                    ++n;
            }
            for (int i = 0; i < n; ++i)
            {
                const double p = position + i * increment;
                const auto j = (int) p;
                const float f = (float) (p - j);
                sumLeft[i] += (left[j] * (1.0f - f) + left[j + 1] * f) * gain;
                if (sumRight != nullptr)
                    sumRight[i] += (right[j] * (1.0f - f) + right[j + 1] * f) * gain;
            }
            voice.readPosition = position + n * increment;
            voice.age += n * setup.inverseRate;
            if (n < count)
                voice.sounding = false;
        }
        return needsModel;
    }

    /** Voices without a buffer run sample by sample, in pool order, so they share the noise sequence in turn. */
    void renderModelVoices (RackEngine& engine, const RenderSetup& setup, ChunkBuffers& b, int count) noexcept
    {
        const Lane* lanes = setup.project->lanes;
        for (int i = 0; i < count; ++i)
        {
            for (auto& voice : engine.voices)
            {
                if (!voice.sounding || voice.buffer != nullptr)
                    continue;
                const float value = synthesizeVoiceSample (engine, voice);
                voice.age += setup.inverseRate;
                const float gain = voice.velocityGain * lanes[voice.laneIndex].gain;
                b.laneLeft[voice.laneIndex * chunkSize + i] += value * gain;
                if (b.laneFeed[voice.laneIndex] == LaneFeed::stereo)
                    b.laneRight[voice.laneIndex * chunkSize + i] += value * gain;
            }
        }
    }

    TEMBREL_WIDE_VECTOR_CLONES void mixLanes (RackEngine& engine, const RenderSetup& setup, ChunkBuffers& b,
                                              int count) noexcept
    {
        const Project& project = *setup.project;

        LaneGroupRun runs[numLaneGroups];
        int numRuns = 0;
        for (int g = 0; g < numLaneGroups; ++g)
        {
            if (!setup.groupEnabled[g])
                continue;

            // A group runs when one of its enabled lanes has input or a ringing chain; the others add zeros.
            bool needed = false;
            for (int k = g * laneGroupSize; k < (g + 1) * laneGroupSize; ++k)
                needed = needed || (project.lanes[k].enabled && (b.laneFeed[k] != LaneFeed::none ||
                                                                 (!setup.bypass && !isSilent (engine.laneStates[k]))));
            if (!needed)
                continue;

            LaneGroupRun& run = runs[numRuns++];
            run.states = &engine.laneStates[g * laneGroupSize];
            run.coefficients = &setup.groups[g];
            run.sameSides = true;
            for (int k = 0; k < laneGroupSize; ++k)
            {
                const int lane = g * laneGroupSize + k;
                const float* right = feedLane (b, lane, false);
                run.left[k] = b.laneLeft + lane * chunkSize;
                run.right[k] = right != nullptr ? right : run.left[k];
                run.sameSides = run.sameSides && right == nullptr;
            }
        }
        if (numRuns == 0)
            std::fill (b.sums, b.sums + count, MixSums{});
        processLaneGroups (runs, numRuns, setup.shelves, b.sums, count, setup.bypass);

        // Eight samples' sums at a time, then one by one.
        int i = 0;
        for (; i + simd::vectorWidth <= count; i += simd::vectorWidth)
        {
            const auto total = [&b, i] (simd::Floats MixSums::* member, float* out) noexcept
            {
                simd::Floats v[simd::vectorWidth];
                for (int k = 0; k < simd::vectorWidth; ++k)
                    v[k] = b.sums[i + k].*member;
                simd::Floats sums;
                simd::sumsOfEight (v, sums);
                std::memcpy (out + i, &sums, sizeof sums);
            };
            total (&MixSums::dryLeft, b.dryLeft);
            total (&MixSums::dryRight, b.dryRight);
            total (&MixSums::reverbLeft, b.reverbLeft);
            total (&MixSums::reverbRight, b.reverbRight);
            total (&MixSums::delayLeft, b.delayLeft);
            total (&MixSums::delayRight, b.delayRight);
        }
        for (; i < count; ++i)
        {
            const MixSums& m = b.sums[i];
            b.dryLeft[i] = sumOf (m.dryLeft);
            b.dryRight[i] = sumOf (m.dryRight);
            b.reverbLeft[i] = sumOf (m.reverbLeft);
            b.reverbRight[i] = sumOf (m.reverbRight);
            b.delayLeft[i] = sumOf (m.delayLeft);
            b.delayRight[i] = sumOf (m.delayRight);
        }
    }

    void renderChunk (RackEngine& engine, const RenderSetup& setup, ChunkBuffers& b, float* outLeft, float* outRight,
                      int count) noexcept
    {
        std::fill (std::begin (b.laneFeed), std::end (b.laneFeed), LaneFeed::none);
        for (auto* buffer : {b.dryLeft, b.dryRight, b.delayLeft, b.delayRight, b.reverbLeft, b.reverbRight})
            std::fill (buffer, buffer + count, 0.0f);

        if (renderVoices (engine, setup, b, count))
            renderModelVoices (engine, setup, b, count);

        mixLanes (engine, setup, b, count);

        const float dryLevel = setup.project->dryLevel;
        for (int i = 0; i < count; ++i)
        {
            b.dryLeft[i] *= dryLevel;
            b.dryRight[i] *= dryLevel;
        }

        if (!setup.bypass)
            runSendEffects (engine, setup.delaySamples, {b.delayLeft, b.delayRight, b.reverbLeft, b.reverbRight},
                            b.dryLeft, b.dryRight, count);

        for (int i = 0; i < count; ++i)
        {
            outLeft[i] += b.dryLeft[i];
            outRight[i] += b.dryRight[i];
        }
    }
} // namespace

void renderRange (RackEngine& engine, const Project& project, float* left, float* right, int start, int count,
                  double bpm, bool bypass) noexcept
{
    const double rate = engine.engineRate;
    // A rate of zero or below (or none at all) is never rendered; an engine that was never prepared has no lines.
    if (count < 1 || !(rate > 0.0) || !std::isfinite (rate))
        return;
    if (engine.delayLeft.empty() || engine.delayRight.size() != engine.delayLeft.size() || engine.reverbA.empty() ||
        engine.reverbB.empty())
        return;

    const juce::ScopedNoDenormals noDenormals;

    RenderSetup setup;
    setup.project = &project;
    setup.rate = rate;
    setup.inverseRate = 1.0 / rate;
    setup.bypass = bypass;
    setup.shelves = makeShelfCoefficients (rate);
    setup.delaySamples = delayTimeSamples (bpm, rate, engine.delayLeft.size());

    bool anySolo = false;
    for (const auto& lane : project.lanes)
        anySolo = anySolo || (lane.enabled && lane.solo);
    for (int k = 0; k < numLanes; ++k)
    {
        const Lane& lane = project.lanes[k];
        setup.audible[k] = lane.enabled && !lane.mute && (!anySolo || lane.solo);
    }
    for (int g = 0; g < numLaneGroups; ++g)
    {
        bool any = false;
        for (int k = g * laneGroupSize; k < (g + 1) * laneGroupSize; ++k)
            any = any || project.lanes[k].enabled;
        setup.groupEnabled[g] = any;
        if (any)
            setup.groups[g] = makeLaneGroupCoefficients (project, g, rate, bypass, engine.laneCoefficients + g * laneGroupSize);
    }

    ChunkBuffers buffers;
    for (int done = 0; done < count; done += chunkSize)
    {
        const int n = std::min (chunkSize, count - done);
        renderChunk (engine, setup, buffers, left + start + done, right + start + done, n);
    }
}

} // namespace tembrel
