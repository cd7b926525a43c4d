// Real-time factor of the audio callback at 48 kHz with 512-frame blocks: audio seconds rendered per
// CPU second, for the default groove and for the busiest project the rack can hold.

#include "support/BusyProject.h"
#include "support/ProcessorFixture.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void runProcessBlock (benchmark::State& state, bool busy)
{
    auto processor = tembrel::test::makeStandaloneProcessor();
    if (busy)
        processor->editProject ([] (tembrel::Project& p) { tembrel::test::makeBusyProject (p); });
    processor->prepareToPlay (sampleRate, blockSize);
    processor->engine.internalPlaying = true;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (262144);

    // Settle into steady playing (voices ringing, effect tails) before measuring.
    for (int i = 0; i < 400; ++i)
        processor->processBlock (buffer, midi);

    for (auto _ : state)
    {
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["realtime_x"] =
        benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ProcessBlockDefaultGroove (benchmark::State& state) { runProcessBlock (state, false); }
void BM_ProcessBlockBusy80Lanes (benchmark::State& state) { runProcessBlock (state, true); }
} // namespace

BENCHMARK (BM_ProcessBlockDefaultGroove)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockBusy80Lanes)->Unit (benchmark::kMicrosecond);
