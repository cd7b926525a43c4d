/*
 * Builds drum sounds from one parametric model. toneParameters maps an instrument and articulation
 * to frequency, decay and noise mix, and modelSample turns these into one sample at a time t.
 * prepareEngine renders every instrument and articulation into a buffer, sizes the delay and
 * reverb lines, and resets voices and lanes. synthesizeVoiceSample runs the same model live for
 * one voice. Both paths draw noise from the engine's one noiseState, so the order in which samples
 * are made decides the noise heard.
 */
#include "RackEngine.h"

#include <algorithm>
#include <cmath>

namespace tembrel
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    struct ToneParameters
    {
        double frequency; // Hz; the kick sweeps down from it instead
        // When set, modelSample ignores frequency and sweeps from 148 Hz down towards 48 Hz.
        bool sweeping;
        double decay;    // per second
        double noiseMix; // 0 pure tone .. 1 pure noise
    };

    // Instruments outside 0..19 keep the first defaults. Articulation then scales decay:
    // instrument 1 with articulation 1 decays at 12 × 1.7 = 20.4 per second, and articulation 3
    // multiplies by 1.3.
    ToneParameters toneParameters (int instrument, int articulation) noexcept
    {
        ToneParameters p{175.0, false, 20.0, 0.8};
        switch (instrument)
        {
            case 0:
                p = {175.0, false, 20.0, 0.8};
                break;
            case 1:
                p = {180.0, false, 12.0, 0.06};
                break;
            case 2:
                p = {265.0, false, 16.0, 0.06};
                break;
            case 3:
                p = {148.0, true, 12.0, 0.015};
                break;
            case 4:
                p = {110.0, false, 10.0, 0.06};
                break;
            case 5:
                p = {6200.0, false, articulation == 1 ? 7.0 : 65.0, 0.95};
                break;
            case 6:
                p = {2400.0, false, 90.0, 0.06};
                break;
            case 7:
                p = {560.0, false, 14.0, 0.01};
                break;
            case 8:
                p = {390.0, false, 28.0, 0.06};
                break;
            case 9:
                p = {290.0, false, 22.0, 0.06};
                break;
            case 10:
                p = {850.0, false, 30.0, 0.06};
                break;
            case 11:
                p = {620.0, false, 25.0, 0.06};
                break;
            case 12:
            case 13:
                p = {3200.0, false, articulation == 0 ? 15.0 : 45.0, 0.9};
                break;
            case 14:
                p = {articulation == 1 ? 340.0 : 100.0, false, 18.0, 0.15};
                break;
            case 15:
            case 17:
                p = {6500.0, false, 38.0, 0.98};
                break;
            case 16:
                p = {230.0, false, 25.0, 0.6};
                break;
            case 18:
                p = {2200.0, false, articulation == 0 ? 0.8 : 3.0, 1.0};
                break;
            case 19:
                p = {articulation == 0 ? 85.0 : 240.0, false, 15.0, articulation == 2 ? 0.45 : 0.08};
                break;
            default:
                break;
        }

        // The open hi-hat already has its own slow decay.
        if (articulation == 1 && instrument != 5)
            p.decay *= 1.7;
        if (articulation == 3)
            p.decay *= 1.3;
        return p;
    }

    /** One sample of the percussion model at time t; advances the phase and the noise generator. */
    inline float modelSample (const ToneParameters& p, double t, double rate, double& phase, uint32_t& noiseState,
                              bool& ended) noexcept
    {
        // At t = 0 the sweep is 48 + 100 = 148 Hz; by t = 0.05 s it is near 54 Hz, since
        // exp(-2.75) ≈ 0.064.
        const double frequency = p.sweeping ? 48.0 + 100.0 * std::exp (-55.0 * t) : p.frequency;
        phase += twoPi * frequency / rate;
        // One subtraction keeps the phase bounded only while a step adds less than a full turn,
        // that is, while the frequency stays below the rate.
        if (phase > twoPi)
            phase -= twoPi;

        const double tone = std::sin (phase) + 0.22 * std::sin (1.59 * phase) + 0.12 * std::sin (2.37 * phase);
        // The first factor ramps linearly to full level over 12 samples, so every hit starts from
        // silence; the second is the exponential decay.
        const double envelope = std::min (1.0, rate * t / 12.0) * std::exp (-p.decay * t);

        // Xorshift step on the shared state. Dividing by 2^31 and subtracting one maps the 32-bit
        // result onto -1..1. A zero state stays zero.
        uint32_t x = noiseState;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        noiseState = x;
        const double noise = (double) (float) ((double) x / 2147483648.0 - 1.0);

        // With decay 20, the envelope drops below 0.00005 after about ln(20000)/20 ≈ 0.5 s. The t
        // > 0.01 guard stops the zero envelope at t = 0 from ending the hit at once.
        ended = envelope < 0.00005 && t > 0.01;
        return (float) ((noise * p.noiseMix + (1.0 - p.noiseMix) * tone) * envelope * 0.45);
    }

    /** Rates too small (or not numbers at all) for one sample in four seconds make no buffers. */
    bool canSynthesizeBuffers (double rate) noexcept { return std::isfinite (rate) && std::floor (4.0 * rate) >= 1.0; }

    // Slots for the given seconds plus one. For example, 48000 Hz × 2.1 s gives 100800 + 1 =
    // 100801. A rate that is not finite or not positive still gets one slot.
    size_t lineLength (double rate, double seconds) noexcept
    {
        if (!std::isfinite (rate) || rate <= 0.0)
            return 1;
        return (size_t) std::floor (rate * seconds) + 1;
    }

    // Renders one hit until the model reports its end or four seconds pass, then copies it to the
    // right channel and marks the buffer mono. An unusable rate leaves both channels empty.
    void generateBuffer (Sample& buffer, int instrument, int articulation, double rate, uint32_t& noiseState)
    {
        buffer.sampleRate = rate;
        buffer.left.clear();

        if (canSynthesizeBuffers (rate))
        {
            buffer.left.reserve ((size_t) std::floor (2.0 * rate));

            const auto p = toneParameters (instrument, articulation);
            const auto maxLength = (size_t) std::floor (4.0 * rate);
            const double dt = 1.0 / rate;
            double t = 0.0;
            double phase = 0.0;

            while (buffer.left.size() < maxLength)
            {
                bool ended = false;
                buffer.left.push_back (modelSample (p, t, rate, phase, noiseState, ended));
                if (ended)
                    break;
                t += dt;
            }

            constexpr size_t fadeLength = 128;
            if (buffer.left.size() > fadeLength)
            {
                auto* tail = buffer.left.data() + buffer.left.size() - fadeLength;
                // The factor falls from 127/127 to 0/127, so the last sample is exactly zero.
                // Buffers of 128 samples or fewer are not faded.
                for (size_t k = 0; k < fadeLength; ++k)
                    tail[k] *= (float) (127 - (int) k) / 127.0f;
            }
        }

        buffer.right = buffer.left;
        buffer.mono = true;
    }
} // namespace

// At an unchanged rate the buffers are kept and only the noise state is restored. Otherwise every
// buffer is rendered again from a fixed seed. A NaN rate never compares equal, so it rebuilds on
// every call.
void prepareEngine (RackEngine& engine, double sampleRate)
{
    engine.engineRate = sampleRate;

    // Building the sounds takes a tenth of a second; at an unchanged rate the engine ends as a rebuild leaves it.
    if (engine.soundsRate == sampleRate)
    {
        engine.noiseState = engine.noiseAfterSounds;
    }
    else
    {
        engine.noiseState = 0x12345678u;
        // Buffers are laid out by instrument, then articulation, and share one noise sequence in
        // that order.
        for (int instrument = 0; instrument < numInstruments; ++instrument)
            for (int articulation = 0; articulation < numArticulations; ++articulation)
                generateBuffer (engine.synthBuffers[instrument * numArticulations + articulation], instrument,
                                articulation, sampleRate, engine.noiseState);
        engine.soundsRate = sampleRate;
        engine.noiseAfterSounds = engine.noiseState;
    }

    // The lines, voices, lanes and counters are reset on every call, whether or not the sounds
    // were rebuilt.
    engine.delayLeft.assign (lineLength (sampleRate, 2.1), 0.0f);
    engine.delayRight.assign (engine.delayLeft.size(), 0.0f);
    engine.reverbA.assign (lineLength (sampleRate, 0.173), 0.0f);
    engine.reverbB.assign (lineLength (sampleRate, 0.197), 0.0f);

    std::fill (std::begin (engine.voices), std::end (engine.voices), Voice{});
    std::fill (std::begin (engine.laneStates), std::end (engine.laneStates), LaneState{});
    std::fill (std::begin (engine.laneUids), std::end (engine.laneUids), 0);
    engine.delayIndex = 0;
    engine.reverbCounter = 0;
}

// Plays a voice from the model instead of its rendered buffer, at time voice.age, which is read
// here but not advanced. An unusable rate silences the voice; otherwise the voice stops once the
// model reports its end.
float synthesizeVoiceSample (RackEngine& engine, Voice& voice) noexcept
{
    const double rate = engine.engineRate;
    if (!(rate > 0.0) || !std::isfinite (rate))
    {
        voice.sounding = false;
        return 0.0f;
    }

    bool ended = false;
    const float value = modelSample (toneParameters (voice.instrumentIndex, voice.hitArticulation), voice.age, rate,
                                     voice.phase, engine.noiseState, ended);
    if (ended)
        voice.sounding = false;
    return value;
}

} // namespace tembrel
