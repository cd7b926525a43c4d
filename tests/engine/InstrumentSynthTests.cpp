/*
 * Tests how prepareEngine builds the synthesised instrument buffers, delay and reverb lines of a
 * RackEngine and resets its playing state. Read-only tests share one prepared engine per rate
 * through preparedAt. Tests that change an engine build their own, so the shared ones stay as
 * built. The checks cover buffer lengths and edges, results that repeat for the same rate, reuse
 * on a second prepare at the same rate, rates that are not usable, and a voice rendered without
 * prepared buffers.
 */
#include "engine/RackEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace tembrel;

namespace
{
// synthBuffers is one flat array with numArticulations entries per instrument, so instrument 5,
// articulation 1 sits at 5 * numArticulations + 1.
const Sample& buffer (const RackEngine& engine, int instrument, int articulation)
{
    return engine.synthBuffers[instrument * numArticulations + articulation];
}

/** Preparing takes a while: each rate is prepared once for the whole suite. */
const RackEngine& preparedAt (double rate)
{
    // Static, so each engine lives for the whole test run; any rate other than 48000 gets the
    // 44100 slot.
    static std::unique_ptr<RackEngine> at48000, at44100;
    auto& slot = rate == 48000.0 ? at48000 : at44100;
    if (slot == nullptr)
    {
        slot = std::make_unique<RackEngine>();
        prepareEngine (*slot, rate);
    }
    return *slot;
}
} // namespace

TEST (InstrumentSynth, BufferLengthsAtCommonRates)
{
    struct Case
    {
        double rate;
        int instrument, articulation, frames;
    };
    const Case cases[] = {
        {48000.0, 3, 0, 39615},   // kick
        {48000.0, 5, 1, 67911},   // open hi-hat
        {48000.0, 6, 0, 5283},    // clave
        {48000.0, 18, 0, 192000}, // rain stick, cut at four seconds
        {44100.0, 18, 0, 176400},
    };
    for (const auto& c : cases)
        EXPECT_EQ (buffer (preparedAt (c.rate), c.instrument, c.articulation).numFrames(), c.frames)
            << c.rate << " " << c.instrument << "/" << c.articulation;
}

TEST (InstrumentSynth, EveryBufferStartsAndEndsSilentWithEqualChannels)
{
    for (double rate : {48000.0, 44100.0})
    {
        const auto& engine = preparedAt (rate);
        for (const auto& b : engine.synthBuffers)
        {
            // Buffers of 128 frames or fewer stop the loop before the edge checks run.
            ASSERT_GT (b.numFrames(), 128);
            EXPECT_EQ (b.sampleRate, rate);
            EXPECT_EQ (b.left.front(), 0.0f);
            EXPECT_EQ (b.left.back(), 0.0f);
            EXPECT_EQ (b.left, b.right);
        }
    }
}

TEST (InstrumentSynth, PreparationIsDeterministicPerRate)
{
    // A second engine built from scratch at 48 kHz must match the cached one sample for sample.
    auto again = std::make_unique<RackEngine>();
    prepareEngine (*again, 48000.0);
    const auto& first = preparedAt (48000.0);
    const auto& other = preparedAt (44100.0);
    for (int i = 0; i < numInstruments * numArticulations; ++i)
    {
        EXPECT_EQ (again->synthBuffers[i].left, first.synthBuffers[i].left) << i;
        // Every buffer's length must differ between the two rates, so none can have a fixed
        // length.
        EXPECT_NE (other.synthBuffers[i].numFrames(), first.synthBuffers[i].numFrames()) << i;
    }

    // Twin instruments share their model but continue the noise sequence, so their sounds differ.
    EXPECT_EQ (buffer (first, 12, 0).numFrames(), buffer (first, 13, 0).numFrames());
    EXPECT_NE (buffer (first, 12, 0).left, buffer (first, 13, 0).left);
    EXPECT_NE (buffer (first, 15, 0).left, buffer (first, 17, 0).left);
}

TEST (InstrumentSynth, ReactivationAtTheSameRateKeepsTheSoundsAndClearsTheRest)
{
    auto engine = std::make_unique<RackEngine>();
    prepareEngine (*engine, 48000.0);
    // Kept to show that a second prepare at the same rate puts the noise state back where the
    // first build left it, not at 99.
    const auto noiseAfterBuild = engine->noiseState;

    // A played engine: voices, lane states, lines and noise moved on. The marker shows whether the sounds are
    // built again, which a host's deactivate and reactivate on its audio thread must not wait for.
    auto& kick = engine->synthBuffers[3 * numArticulations].left;
    const float kickSample = kick[1];
    kick[1] = 0.25f;
    engine->voices[3].sounding = true;
    engine->laneStates[2].envelope = 0.5f;
    engine->laneUids[2] = 9;
    engine->delayLeft[10] = 0.3f;
    engine->reverbB[5] = 0.2f;
    engine->delayIndex = 7;
    engine->reverbCounter = 4;
    engine->noiseState = 99;

    // Same rate again, so the 0.25 marker surviving shows the buffers were reused while every
    // playing field below was cleared.
    prepareEngine (*engine, 48000.0);
    EXPECT_EQ (kick[1], 0.25f) << "the sounds were built again at the same rate";
    EXPECT_EQ (engine->noiseState, noiseAfterBuild);
    EXPECT_FALSE (engine->voices[3].sounding);
    EXPECT_EQ (engine->laneStates[2].envelope, 0.0f);
    EXPECT_EQ (engine->laneUids[2], 0);
    EXPECT_EQ (engine->delayLeft[10], 0.0f);
    EXPECT_EQ (engine->reverbB[5], 0.0f);
    EXPECT_EQ (engine->delayIndex, 0u);
    EXPECT_EQ (engine->reverbCounter, 0u);

    // Another rate builds them, and going back builds the first rate's sounds again.
    kick[1] = kickSample;
    // 44100 first makes a rate change, and going back to 48000 is another change, so both passes
    // must rebuild and match the cached engines.
    for (double rate : {44100.0, 48000.0})
    {
        prepareEngine (*engine, rate);
        EXPECT_EQ (engine->noiseState, preparedAt (rate).noiseState) << rate;
        for (int i = 0; i < numInstruments * numArticulations; ++i)
            EXPECT_EQ (engine->synthBuffers[i].left, preparedAt (rate).synthBuffers[i].left) << rate << " " << i;
    }
}

TEST (InstrumentSynth, LineSizesAndClearedState)
{
    struct Case
    {
        double rate;
        size_t delay, reverbA, reverbB;
    };
    for (const auto& c : {Case{48000.0, 100801, 8305, 9457}, Case{44100.0, 92611, 7630, 8688}})
    {
        const auto& engine = preparedAt (c.rate);
        EXPECT_EQ (engine.engineRate, c.rate);
        EXPECT_EQ (engine.delayLeft.size(), c.delay);
        EXPECT_EQ (engine.delayRight.size(), c.delay);
        EXPECT_EQ (engine.reverbA.size(), c.reverbA);
        EXPECT_EQ (engine.reverbB.size(), c.reverbB);
        EXPECT_EQ (engine.delayIndex, 0u);
        EXPECT_EQ (engine.reverbCounter, 0u);
    }
}

TEST (InstrumentSynth, UnusableRatesMakeNoBuffersAndOneSampleLines)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.2 is positive and finite but still counts as unusable here, like zero, negative, NaN and
    // infinite rates.
    for (double rate : {0.0, 0.2, -48000.0, nan, std::numeric_limits<double>::infinity()})
    {
        auto engine = std::make_unique<RackEngine>();
        // These fields are set before the call to show that they are cleared even when no buffers
        // are built.
        engine->voices[3].sounding = true;
        engine->laneUids[2] = 9;
        engine->laneStates[2].envelope = 0.5f;
        engine->delayIndex = 7;
        prepareEngine (*engine, rate);

        for (const auto& b : engine->synthBuffers)
        {
            EXPECT_EQ (b.numFrames(), 0) << rate;
            EXPECT_TRUE (b.right.empty());
        }
        EXPECT_EQ (engine->delayLeft.size(), 1u) << rate;
        EXPECT_EQ (engine->delayRight.size(), 1u);
        EXPECT_EQ (engine->reverbA.size(), 1u);
        EXPECT_EQ (engine->reverbB.size(), 1u);
        EXPECT_FALSE (engine->voices[3].sounding);
        EXPECT_EQ (engine->laneUids[2], 0);
        EXPECT_EQ (engine->laneStates[2].envelope, 0.0f);
        EXPECT_EQ (engine->delayIndex, 0u);

        // A voice synthesised at a rate that is no rate ends silently instead of dividing by zero.
        if (rate > 0.0 && std::isfinite (rate))
            continue;
        Voice voice;
        voice.sounding = true;
        EXPECT_EQ (synthesizeVoiceSample (*engine, voice), 0.0f);
        EXPECT_FALSE (voice.sounding);
    }
}

TEST (InstrumentSynth, RealTimeVoiceEndsWhereItsBufferEnds)
{
    const auto& prepared = preparedAt (48000.0);
    auto engine = std::make_unique<RackEngine>();
    // engineRate is set but prepareEngine is never called, so this engine has no buffers; its
    // voices must still run exactly as long as the prepared buffer, e.g. 39615 samples for the
    // kick at 48 kHz.
    engine->engineRate = 48000.0;

    for (int instrument : {3, 6})
    {
        Voice voice;
        voice.sounding = true;
        voice.instrumentIndex = instrument;
        voice.hitArticulation = 0;

        int produced = 0;
        float first = 1.0f;
        // The 1,000,000 cap ends the loop if a voice never stops sounding.
        while (voice.sounding && produced < 1000000)
        {
            const float value = synthesizeVoiceSample (*engine, voice);
            if (produced == 0)
                first = value;
            // The loop advances the voice's age by one sample period, 1/48000 s, after each call.
            voice.age += 1.0 / engine->engineRate;
            ++produced;
        }
        EXPECT_EQ (first, 0.0f);
        EXPECT_EQ (produced, buffer (prepared, instrument, 0).numFrames()) << instrument;
    }
}
