// Real-time factor of the WAV export: seconds of audio written per CPU second, for the default groove.

#include "support/ProcessorFixture.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_WavExportDefaultGroove (benchmark::State& state)
{
    auto processor = tembrel::test::makeStandaloneProcessor();
    juce::TemporaryFile file (".wav");
    double seconds = 0.0;

    for (auto _ : state)
    {
        juce::String error;
        if (! processor->renderWavFile (file.getFile(), error))
            state.SkipWithError (error.toRawUTF8());
    }

    juce::WavAudioFormat wav;
    if (std::unique_ptr<juce::AudioFormatReader> reader { wav.createReaderFor (file.getFile().createInputStream().release(), true) })
        seconds = (double) reader->lengthInSamples / reader->sampleRate;

    state.counters["realtime_x"] = benchmark::Counter (seconds, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK (BM_WavExportDefaultGroove)->Unit (benchmark::kMillisecond);
