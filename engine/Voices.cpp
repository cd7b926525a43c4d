/*
 * Starts, silences and re-homes the voices of a RackEngine. startVoice picks a sound source, cuts
 * any hi-hat it chokes and claims a free or the oldest voice. resetEngineState zeroes voices, lane
 * states and effect buffers, and remapLanes then ties lane states and sounding voices to lanes by
 * uid after lanes move or are disabled.
 */
#include "BlockEvent.h"
#include "RackEngine.h"

#include <algorithm>

namespace tembrel
{
namespace
{
    constexpr int hihatInstrument = 5;
    constexpr int openHihatArticulation = 1;

    // A silent voice wins outright; among sounding ones only a strictly greater age replaces the
    // pick, so the first of equal ages is taken.
    Voice& voiceToUse (RackEngine& engine) noexcept
    {
        for (auto& voice : engine.voices)
            if (!voice.sounding)
                return voice;

        // Every voice sounds: take over the one that has sounded longest.
        Voice* oldest = &engine.voices[0];
        for (auto& voice : engine.voices)
            if (voice.age > oldest->age)
                oldest = &voice;
        return *oldest;
    }
} // namespace

void startVoice (RackEngine& engine, const Lane (&lanes)[numLanes], int laneIndex, int stepIndex, int velocity,
                 int articulation, const Sample* previewSample,
                 const Sample* const (&instrumentSamples)[numInstruments]) noexcept
{
    if (laneIndex < 0 || laneIndex >= numLanes)
        return;

    const Lane& lane = lanes[laneIndex];
    const bool isPreview = stepIndex == previewStep;
    // A preview plays even on a lane not routed internally.
    if (!lane.routeInternal && !isPreview)
        return;

    const int instrument = std::clamp (lane.instrument, 0, numInstruments - 1);
    articulation = std::clamp (articulation, 0, numArticulations - 1);

    // Sources are tried in order: preview sample, lane sample, instrument sample, then the
    // synthesised buffer (numArticulations entries per instrument) if it holds a frame; when all
    // fail the voice still starts with a null buffer.
    const Sample* source = isPreview ? previewSample : nullptr;
    if (source == nullptr)
        source = lane.laneSample;
    if (source == nullptr)
        source = instrumentSamples[instrument];
    if (source == nullptr)
    {
        const Sample& synthesised = engine.synthBuffers[instrument * numArticulations + articulation];
        if (synthesised.numFrames () >= 1)
            source = &synthesised;
    }

    // A closed or pedal hi-hat cuts every ringing hi-hat, whichever lane started it.
    if (instrument == hihatInstrument && articulation != openHihatArticulation)
        for (auto& voice : engine.voices)
            if (voice.sounding && voice.instrumentIndex == hihatInstrument)
                voice.sounding = false;

    // Choking runs first so this hit can reuse a voice it just silenced instead of stealing a
    // sounding one.
    Voice& voice = voiceToUse (engine);
    voice.sounding = true;
    voice.laneIndex = laneIndex;
    voice.instrumentIndex = instrument;
    voice.hitArticulation = articulation;
    voice.phase = 0.0;
    voice.age = 0.0;
    voice.readPosition = 0.0;
    // Velocity 127 gives gain 1.0, 64 about 0.504.
    voice.velocityGain = (float) velocity / 127.0f;
    voice.buffer = source;
    voice.isPreview = isPreview;
    // The uid lets remapLanes follow this voice when its lane moves.
    voice.laneUid = lane.uid;
}

void stopPreviewVoices (RackEngine& engine) noexcept
{
    for (auto& voice : engine.voices)
        if (voice.isPreview)
            voice.sounding = false;
}

void resetEngineState (RackEngine& engine) noexcept
{
    std::fill (std::begin (engine.voices), std::end (engine.voices), Voice{});
    std::fill (std::begin (engine.laneStates), std::end (engine.laneStates), LaneState{});
    std::fill (std::begin (engine.laneUids), std::end (engine.laneUids), 0);
    std::fill (engine.delayLeft.begin (), engine.delayLeft.end (), 0.0f);
    std::fill (engine.delayRight.begin (), engine.delayRight.end (), 0.0f);
    std::fill (engine.reverbA.begin (), engine.reverbA.end (), 0.0f);
    std::fill (engine.reverbB.begin (), engine.reverbB.end (), 0.0f);
    engine.delayIndex = 0;
    engine.reverbCounter = 0;
}

void remapLanes (RackEngine& engine, const Lane (&lanes)[numLanes]) noexcept
{
    // Lane states follow their lane's uid, wherever the lane now sits.
    LaneState moved[numLanes];
    // Results go to a separate array so no old state is overwritten before it is read; disabled
    // lanes, and lanes whose uid no old slot holds, get a fresh state.
    for (int i = 0; i < numLanes; ++i)
    {
        const Lane& lane = lanes[i];
        moved[i] = {};
        if (!lane.enabled)
            continue;

        // Uid 0 keeps the state at the same index, so the zeros stored for disabled slots are
        // never searched for.
        if (lane.uid == 0)
        {
            moved[i] = engine.laneStates[i];
            continue;
        }

        for (int j = 0; j < numLanes; ++j)
        {
            if (engine.laneUids[j] == lane.uid)
            {
                moved[i] = engine.laneStates[j];
                break;
            }
        }
    }

    for (int i = 0; i < numLanes; ++i)
    {
        engine.laneStates[i] = moved[i];
        engine.laneUids[i] = lanes[i].enabled ? lanes[i].uid : 0;
    }

    for (auto& voice : engine.voices)
    {
        if (!voice.sounding)
            continue;

        // A uid-0 voice is silenced only when its index is out of range or its lane disabled; any
        // other voice survives only if an enabled lane carries its uid, and takes that lane's
        // index, e.g. uid 7 moved from lane 2 to lane 5.
        if (voice.laneUid == 0)
        {
            const bool laneValid = voice.laneIndex >= 0 && voice.laneIndex < numLanes;
            if (!laneValid || !lanes[voice.laneIndex].enabled)
                voice.sounding = false;
            continue;
        }

        voice.sounding = false;
        for (int i = 0; i < numLanes; ++i)
        {
            if (lanes[i].enabled && lanes[i].uid == voice.laneUid)
            {
                voice.laneIndex = i;
                voice.sounding = true;
                break;
            }
        }
    }
}

} // namespace tembrel
