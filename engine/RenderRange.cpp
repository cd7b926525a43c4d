#include "LaneChain.h"
#include "RackEngine.h"
#include "SendEffects.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace tembrel
{
namespace
{
    // Runs are rendered in short chunks so that every voice and every lane works on a small block at a time.
    constexpr int chunkSize = 32;

    struct RenderSetup
    {
        const Project* project;
        double rate, inverseRate;
        bool bypass;
        ShelfCoefficients shelves;
        uint64_t delaySamples;
        bool audible[numLanes];
        LaneCoefficients lanes[numLanes];
    };

    struct ChunkBuffers
    {
        float laneLeft[numLanes][chunkSize];
        float laneRight[numLanes][chunkSize];
        bool laneFed[numLanes];
        float dryLeft[chunkSize], dryRight[chunkSize];
        float delayLeft[chunkSize], delayRight[chunkSize];
        float reverbLeft[chunkSize], reverbRight[chunkSize];
    };

    bool isSilent (const LaneState& s) noexcept
    {
        return s.lowLeft == 0 && s.lowRight == 0 && s.highLeft == 0 && s.highRight == 0 && s.envelope == 0 &&
               s.x1Left == 0 && s.x2Left == 0 && s.y1Left == 0 && s.y2Left == 0 && s.x1Right == 0 && s.x2Right == 0 &&
               s.y1Right == 0 && s.y2Right == 0;
    }

    void feedLane (ChunkBuffers& b, int lane, int count) noexcept
    {
        if (b.laneFed[lane])
            return;
        b.laneFed[lane] = true;
        std::fill (b.laneLeft[lane], b.laneLeft[lane] + count, 0.0f);
        std::fill (b.laneRight[lane], b.laneRight[lane] + count, 0.0f);
    }

    /** Adds every voice's samples to its lane; returns whether a voice needs the real-time model. */
    bool renderVoices (RackEngine& engine, const RenderSetup& setup, ChunkBuffers& b, int count) noexcept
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

            feedLane (b, laneIndex, count);
            if (voice.buffer == nullptr)
            {
                needsModel = true;
                continue;
            }

            const Sample& sample = *voice.buffer;
            const float* left = sample.left.data ();
            const float* right = sample.right.data ();
            const size_t frames = sample.left.size ();
            const double increment = sample.sampleRate / setup.rate;
            const float gain = voice.velocityGain * lane.gain;
            float* sumLeft = b.laneLeft[laneIndex];
            float* sumRight = b.laneRight[laneIndex];

            double position = voice.readPosition;
            double age = voice.age;
            for (int i = 0; i < count; ++i)
            {
                const auto j = (size_t) position;
                if (j + 1 >= frames)
                {
                    voice.sounding = false;
                    break;
                }
                const float f = (float) (position - (double) j);
                const float valueLeft = left[j] * (1.0f - f) + left[j + 1] * f;
                const float valueRight = right[j] * (1.0f - f) + right[j + 1] * f;
                position += increment;
                age += setup.inverseRate;
                sumLeft[i] += valueLeft * gain;
                sumRight[i] += valueRight * gain;
            }
            voice.readPosition = position;
            voice.age = age;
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
                b.laneLeft[voice.laneIndex][i] += value * gain;
                b.laneRight[voice.laneIndex][i] += value * gain;
            }
        }
    }

    void mixLanes (RackEngine& engine, const RenderSetup& setup, ChunkBuffers& b, int count) noexcept
    {
        const Project& project = *setup.project;
        for (int k = 0; k < numLanes; ++k)
        {
            const Lane& lane = project.lanes[k];
            if (!lane.enabled)
                continue;

            LaneState& state = engine.laneStates[k];
            if (!b.laneFed[k])
            {
                // No input and no history: the lane's chain would only produce zeros.
                if (setup.bypass || isSilent (state))
                    continue;
                feedLane (b, k, count);
            }

            float* left = b.laneLeft[k];
            float* right = b.laneRight[k];
            const LaneCoefficients& c = setup.lanes[k];
            if (!setup.bypass)
                processLaneChain (state, c, setup.shelves, left, right, count);

            const float busGain = project.busGains[std::clamp (lane.audioBus, 0, 2)];
            const float reverbSend = lane.reverb;
            const float delaySend = lane.delay;
            for (int i = 0; i < count; ++i)
            {
                const float panLeft = left[i] * c.panLeft;
                const float panRight = right[i] * c.panRight;
                b.dryLeft[i] += panLeft * busGain;
                b.dryRight[i] += panRight * busGain;
                b.reverbLeft[i] += panLeft * reverbSend * project.reverbLevel;
                b.reverbRight[i] += panRight * reverbSend * project.reverbLevel;
                b.delayLeft[i] += panLeft * delaySend * project.delayLevel;
                b.delayRight[i] += panRight * delaySend * project.delayLevel;
            }
        }
    }

    void renderChunk (RackEngine& engine, const RenderSetup& setup, ChunkBuffers& b, float* outLeft, float* outRight,
                      int count) noexcept
    {
        std::fill (std::begin (b.laneFed), std::end (b.laneFed), false);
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
    if (engine.delayLeft.empty () || engine.delayRight.size () != engine.delayLeft.size () || engine.reverbA.empty () ||
        engine.reverbB.empty ())
        return;

    const juce::ScopedNoDenormals noDenormals;

    RenderSetup setup;
    setup.project = &project;
    setup.rate = rate;
    setup.inverseRate = 1.0 / rate;
    setup.bypass = bypass;
    setup.shelves = makeShelfCoefficients (rate);
    setup.delaySamples = delayTimeSamples (bpm, rate, engine.delayLeft.size ());

    bool anySolo = false;
    for (const auto& lane : project.lanes)
        anySolo = anySolo || (lane.enabled && lane.solo);
    for (int k = 0; k < numLanes; ++k)
    {
        const Lane& lane = project.lanes[k];
        setup.audible[k] = lane.enabled && !lane.mute && (!anySolo || lane.solo);
        if (lane.enabled)
            setup.lanes[k] = makeLaneCoefficients (lane, rate);
    }

    ChunkBuffers buffers;
    for (int done = 0; done < count; done += chunkSize)
    {
        const int n = std::min (chunkSize, count - done);
        renderChunk (engine, setup, buffers, left + start + done, right + start + done, n);
    }
}

} // namespace tembrel
