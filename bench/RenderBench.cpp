#include "engine/RackEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using namespace tembrel;

constexpr double rate = 48000.0;

/** Every lane enabled with EQ, an acting compressor and both sends; with imported samples, half the lanes play a
    long 44.1 kHz sample (resampled), else every voice plays a synthesised sound. */
struct BusyRack
{
    std::unique_ptr<RackEngine> engine = std::make_unique<RackEngine> ();
    std::unique_ptr<Project> project = std::make_unique<Project> ();
    Sample longSample;
    const Sample* noSamples[numInstruments]{};
    int nextLane = 0;

    explicit BusyRack (bool importedSamples)
    {
        prepareEngine (*engine, rate);

        longSample.sampleRate = 44100.0;
        uint32_t x = 12345;
        for (int i = 0; i < 30 * 44100; ++i)
        {
            x = x * 1664525u + 1013904223u;
            longSample.left.push_back ((float) (x >> 8) / 16777216.0f - 0.5f);
        }
        longSample.right = longSample.left;

        for (int k = 0; k < numLanes; ++k)
        {
            Lane& lane = project->lanes[k];
            lane.enabled = true;
            lane.uid = k + 1;
            lane.instrument = k % numInstruments;
            lane.laneSample = importedSamples && k % 2 == 0 ? &longSample : nullptr;
            lane.pan = (float) (k % 9 - 4) / 4.0f;
            lane.low = 3.0f;
            lane.mid = -4.0f;
            lane.midHz = 1200.0f;
            lane.high = 2.0f;
            lane.threshold = -30.0f;
            lane.ratio = 4.0f;
            lane.makeup = 6.0f;
            lane.reverb = 0.3f;
            lane.delay = 0.2f;
            lane.audioBus = k % 3;
        }
        remapLanes (*engine, project->lanes);
        topUpVoices ();
    }

    /** Keeps all 256 voices sounding: a hit for every voice that ended. */
    void topUpVoices () noexcept
    {
        for (const auto& voice : engine->voices)
        {
            if (voice.sounding)
                continue;
            startVoice (*engine, project->lanes, nextLane, 0, 100, nextLane % numArticulations, nullptr, noSamples);
            nextLane = (nextLane + 1) % numLanes;
        }
    }
};

void renderBusyProject (benchmark::State& state)
{
    BusyRack rack (state.range (1) != 0);
    const int run = (int) state.range (0);
    constexpr int block = 512;
    std::vector<float> left (block), right (block);

    for (auto _ : state)
    {
        rack.topUpVoices ();
        std::fill (left.begin (), left.end (), 0.0f);
        std::fill (right.begin (), right.end (), 0.0f);
        for (int start = 0; start < block; start += run)
            renderRange (*rack.engine, *rack.project, left.data (), right.data (), start, std::min (run, block - start),
                         120.0, false);
        benchmark::DoNotOptimize (left.data ());
    }

    // Audio seconds rendered per CPU second.
    state.counters["realtime"] =
        benchmark::Counter ((double) state.iterations () * block / rate, benchmark::Counter::kIsRate);
}
} // namespace

// A 512-frame block in one run, and split into runs of 64 as events split a busy block; synthesised sounds only,
// and with imported samples.
BENCHMARK (renderBusyProject)
    ->ArgNames ({"run", "imported"})
    ->ArgsProduct ({{512, 64}, {0, 1}})
    ->Unit (benchmark::kMicrosecond);
