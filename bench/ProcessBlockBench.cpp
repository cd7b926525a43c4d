// Real-time factor of the audio callback at 48 kHz with 512-frame blocks: audio seconds rendered per
// CPU second, for the default groove and for the busiest project the rack can hold, on the engine's own
// transport and following a host whose play head gives positions rounded to its ticks.

#include "support/BusyProject.h"
#include "support/FakePlayHead.h"
#include "support/ProcessorFixture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

constexpr double hostBpm = 100.0;
constexpr double hostTicksPerBeat = 1920.0;

void runProcessBlock (benchmark::State& state, bool busy, bool hosted)
{
    auto processor = hosted ? tembrel::test::makeHostedProcessor() : tembrel::test::makeStandaloneProcessor();
    if (busy)
        processor->editProject ([] (tembrel::Project& p) { tembrel::test::makeBusyProject (p); });
    tembrel::test::FakePlayHead head;
    int64_t hostSample = 0;
    processor->setPlayHead (&head);
    processor->prepareToPlay (sampleRate, blockSize);
    processor->engine.internalPlaying = true;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (262144);

    const auto render = [&]
    {
        const double ppq = static_cast<double> (hostSample) * hostBpm / (60.0 * sampleRate);
        head.set (hostBpm, std::round (ppq * hostTicksPerBeat) / hostTicksPerBeat, true);
        hostSample += blockSize;
        processor->processBlock (buffer, midi);
    };

    // Settle into steady playing (voices ringing, effect tails) before measuring.
    for (int i = 0; i < 400; ++i)
        render();

    for (auto _ : state)
    {
        render();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["realtime_x"] =
        benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ProcessBlockDefaultGroove (benchmark::State& state) { runProcessBlock (state, false, false); }
void BM_ProcessBlockBusy80Lanes (benchmark::State& state) { runProcessBlock (state, true, false); }
void BM_ProcessBlockHostedDefaultGroove (benchmark::State& state) { runProcessBlock (state, false, true); }
void BM_ProcessBlockHostedBusy80Lanes (benchmark::State& state) { runProcessBlock (state, true, true); }
} // namespace

BENCHMARK (BM_ProcessBlockDefaultGroove)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockBusy80Lanes)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockHostedDefaultGroove)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockHostedBusy80Lanes)->Unit (benchmark::kMicrosecond);
