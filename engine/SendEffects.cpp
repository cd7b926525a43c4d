/*
 * Derives the delay time from the tempo and runs the two send effects over a block, adding their
 * output to the mix. runSendEffects keeps its positions in the engine between calls: delayIndex
 * holds the delay's write position, and reverbCounter counts samples so that each reverb line's
 * index is its remainder by that line's length.
 */
#include "SendEffects.h"

namespace tembrel
{
uint64_t delayTimeSamples (double bpm, double rate, size_t lineLength) noexcept
{
    // Three quarters of a beat: at 120 BPM and 48 kHz, 0.75 * 0.5 * 48000 = 18000 samples.
    double samples = 0.75 * 60.0 / bpm * rate;
    // One bound after the other: a line of one sample leaves no room between 1 and its length - 1.
    if (!(samples >= 1.0))
        samples = 1.0;
    const double longest = lineLength > 0 ? (double) (lineLength - 1) : 0.0;
    if (samples > longest)
        samples = longest;
    return (uint64_t) samples;
}

void runSendEffects (RackEngine& engine, uint64_t delaySamples, const SendBuffers& sends, float* mixLeft,
                     float* mixRight, int count) noexcept
{
    const uint64_t delayLength = engine.delayLeft.size ();
    const uint64_t lengthA = engine.reverbA.size ();
    const uint64_t lengthB = engine.reverbB.size ();
    float* const delayLeft = engine.delayLeft.data ();
    float* const delayRight = engine.delayRight.data ();
    float* const reverbA = engine.reverbA.data ();
    float* const reverbB = engine.reverbB.data ();

    uint64_t write = engine.delayIndex % delayLength;
    // The read position trails the write one by the delay, wrapped: a length of 1000, write 10 and
    // delay 18 give read 992.
    uint64_t read = (write + delayLength - delaySamples % delayLength) % delayLength;
    uint64_t indexA = engine.reverbCounter % lengthA;
    uint64_t indexB = engine.reverbCounter % lengthB;

    for (int i = 0; i < count; ++i)
    {
        const float dL = delayLeft[read];
        const float dR = delayRight[read];
        delayLeft[write] = dL * 0.36f + sends.delayLeft[i];
        delayRight[write] = dR * 0.36f + sends.delayRight[i];
        if (++write == delayLength)
            write = 0;
        if (++read == delayLength)
            read = 0;

        const float a = reverbA[indexA];
        const float b = reverbB[indexB];
        // Each reverb line takes the other line's old value at 0.68 plus its own send, so the two
        // sides feed each other.
        reverbA[indexA] = b * 0.68f + sends.reverbLeft[i];
        reverbB[indexB] = a * 0.68f + sends.reverbRight[i];
        if (++indexA == lengthA)
            indexA = 0;
        if (++indexB == lengthB)
            indexB = 0;

        mixLeft[i] += 0.4f * a + dL;
        mixRight[i] += 0.4f * b + dR;
    }

    engine.delayIndex = write;
    engine.reverbCounter += (uint64_t) count;
}

} // namespace tembrel
