// What a "bankPut" of the largest sample the page sends costs the engine: a 25 MiB WAV (stereo 16-bit at
// 384 kHz, 17 s), 33 MiB of base64 inside a page-link request. The whole road as the page link takes it
// (request text read, verb run, reply written), then its steps apart: reading the request's JSON, decoding
// the base64, and decoding the audio into the sample store.

#include "bridge/Base64Decoding.h"
#include "bridge/JsonObjects.h"
#include "bridge/WavFixtures.h"
#include "engine/JsonText.h"
#include "engine/NestingLimits.h"
#include "support/ProcessorFixture.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 384000.0;
constexpr int fileBytes = 25 * 1024 * 1024;
constexpr int frames = (fileBytes - 44) / 4;

const juce::String& largestSample()
{
    static const auto base64 = tembrel::test::wavBase64 (
        frames, rate, 2, 16, [] (int f, int c) { return (c == 0 ? 0.5f : -0.5f) * (float) std::sin (f * 0.001); });
    return base64;
}

/** The request line as the page link carries it. */
const juce::String& requestText()
{
    static const auto text =
        "{\"id\": 7, \"command\": \"bankPut\", \"epoch\": 0, \"data\": {\"assetId\": \"user-big\", "
        "\"name\": \"big.wav\", \"targetInst\": \"kick\", \"base64\": \"" +
        largestSample() + "\"}}";
    return text;
}

/** The page link's road: read the request, run the verb, write the reply. A new processor each time: the
    bank holds one sample of this size. */
void BM_BankPutOf25MiB (benchmark::State& state)
{
    const auto& text = requestText();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = tembrel::test::makeStandaloneProcessor();
        state.ResumeTiming();

        juce::var request;
        juce::String error;
        if (!tembrel::parseJsonLimited (text, request, error))
            state.SkipWithError (error.toRawUTF8());
        const auto value = processor->nativeCommand (request["command"].toString(), request["data"], 0);
        const auto reply =
            tembrel::toJsonText (tembrel::makeObject ({{"id", request["id"]}, {"ok", true}, {"value", value}}));
        benchmark::DoNotOptimize (reply);

        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}

void BM_ReadBankPutRequest (benchmark::State& state)
{
    const auto& text = requestText();
    for (auto _ : state)
    {
        juce::var request;
        tembrel::parseJsonLimited (text, request);
        benchmark::DoNotOptimize (request);
    }
}

void BM_DecodeBase64Of25MiB (benchmark::State& state)
{
    const auto& base64 = largestSample();
    for (auto _ : state)
    {
        tembrel::LargeVector<uint8_t> file;
        if (!tembrel::decodeBase64 (base64, file))
            state.SkipWithError ("not decoded");
        benchmark::DoNotOptimize (file);
    }
}

void BM_DecodeWavOf25MiB (benchmark::State& state)
{
    juce::MemoryOutputStream out;
    juce::Base64::convertFromBase64 (out, largestSample());
    const auto file = out.getMemoryBlock();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::mutex lock;
        tembrel::SampleStore store (lock);
        state.ResumeTiming();
        const tembrel::Sample* decoded = nullptr;
        const auto status =
            store.decode (store.readerFor (std::make_unique<juce::MemoryInputStream> (file, false)), decoded);
        if (status != tembrel::SampleStore::DecodeStatus::ok)
            state.SkipWithError ("not decoded");
    }
}
} // namespace

BENCHMARK (BM_BankPutOf25MiB)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReadBankPutRequest)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DecodeBase64Of25MiB)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DecodeWavOf25MiB)->Unit (benchmark::kMillisecond)->UseRealTime();
