// The standalone session's write at the largest song the program holds: a native document with two samples of the
// longest sound the store takes (30 s at 384 kHz, 30.7 MB of base64 each; the most a song's samples may hold).
//   - BM_SessionState: the processor's state, as the writer thread asks for it (the song's locks are held only while
//     the song is read; BM_SessionWriteWhileRunning shows what a page command waits);
//   - BM_SessionFile: the rest of the write, off the message thread: base64, the settings XML, the file beside the
//     old one, flushed, renamed over it;
//   - BM_SessionWriteWhileRunning: one whole write on the session's own thread while one thread asks for the page's
//     "state" every 10 ms and another renders audio blocks (512 frames at 48 kHz): the longest page answer and the
//     longest block during the write against the longest before it;
//   - BM_SessionWritePeakMemory: in a child process, the growth of the peak resident memory over one write.

#include "InChild.h"
#include "LargestState.h"
#include "editor/SessionAutosave.h"
#include "support/ProcessorFixture.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <sys/resource.h>
#include <thread>

namespace
{
constexpr double megabyte = 1.0e6;

std::unique_ptr<TembrelProcessor> largestSong()
{
    auto processor = tembrel::test::makeStandaloneProcessor();
    const auto base64 = tembrel::bench::longestSampleBase64();
    juce::Array<juce::var> samples;
    for (int i = 0; i < 2; ++i)
        samples.add (tembrel::bench::sampleRecord ("longest-" + juce::String (i), base64));
    juce::String error;
    if (!processor->bridge.loadNativeDocument (
            tembrel::bench::nativeDocument (processor->bridge.getWebProject(), samples), error))
        std::fprintf (stderr, "the largest song was refused: %s\n", error.toRawUTF8());
    return processor;
}

juce::File settingsFile() { return tembrel::bench::folder ("tembrel-session-write-bench").getChildFile ("s.settings"); }

juce::StringPairArray otherSettings()
{
    juce::StringPairArray values;
    values.set ("audioSetup", R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="default"/>)");
    values.set ("windowX", "40");
    values.set ("windowY", "30");
    return values;
}

double seconds (std::chrono::steady_clock::duration d) { return std::chrono::duration<double> (d).count(); }

void BM_SessionState (benchmark::State& state)
{
    auto processor = largestSong();
    juce::MemoryBlock chunk;
    for (auto _ : state)
    {
        chunk.reset();
        processor->getStateInformationAside (chunk);
    }
    state.counters["state_MB"] = (double) chunk.getSize() / megabyte;
}
BENCHMARK (BM_SessionState)->Unit (benchmark::kMillisecond)->Iterations (3);

void BM_SessionFile (benchmark::State& state)
{
    auto processor = largestSong();
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    for (auto _ : state)
        if (tembrel::SessionAutosave::writeSettings (settingsFile(), otherSettings(), chunk).isNotEmpty())
            state.SkipWithError ("the settings file was not written");
    state.counters["file_MB"] = (double) settingsFile().getSize() / megabyte;
}
BENCHMARK (BM_SessionFile)->Unit (benchmark::kMillisecond)->Iterations (3);

void BM_SessionWriteWhileRunning (benchmark::State& state)
{
    auto processor = largestSong();
    processor->prepareToPlay (48000.0, 512);
    processor->engine.internalPlaying.store (true);

    struct Longest
    {
        std::atomic<double> before{0.0}, during{0.0};
    } page, audio;
    std::atomic<int> phase{0}; // 0 before, 1 during, 2 done
    const auto note = [&phase] (Longest& l, double s)
    {
        auto& slot = phase.load() == 0 ? l.before : l.during;
        if (s > slot.load())
            slot.store (s);
    };

    std::thread audioThread (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            while (phase.load() < 2)
            {
                const auto t0 = std::chrono::steady_clock::now();
                processor->processBlock (buffer, midi);
                note (audio, seconds (std::chrono::steady_clock::now() - t0));
                std::this_thread::sleep_for (std::chrono::microseconds (10667)); // a block's time at 48 kHz
            }
        });
    std::thread pageThread (
        [&]
        {
            while (phase.load() < 2)
            {
                const auto t0 = std::chrono::steady_clock::now();
                processor->nativeCommand ("state", {}, -1);
                note (page, seconds (std::chrono::steady_clock::now() - t0));
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        });

    std::this_thread::sleep_for (std::chrono::seconds (2));
    double writeSeconds = 0.0;
    for (auto _ : state)
    {
        phase = 1;
        const auto t0 = std::chrono::steady_clock::now();
        std::thread writer (
            [&]
            {
                juce::MemoryBlock chunk;
                processor->getStateInformationAside (chunk);
                tembrel::SessionAutosave::writeSettings (settingsFile(), otherSettings(), std::move (chunk));
            });
        writer.join();
        writeSeconds = seconds (std::chrono::steady_clock::now() - t0);
    }
    phase = 2;
    audioThread.join();
    pageThread.join();

    state.counters["write_ms"] = writeSeconds * 1000.0;
    state.counters["page_before_ms"] = page.before * 1000.0;
    state.counters["page_during_ms"] = page.during * 1000.0;
    state.counters["block_before_ms"] = audio.before * 1000.0;
    state.counters["block_during_ms"] = audio.during * 1000.0;
}
BENCHMARK (BM_SessionWriteWhileRunning)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();

struct Peaks
{
    double before = 0.0, after = 0.0;
};

long peakResidentBytes()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

void BM_SessionWritePeakMemory (benchmark::State& state)
{
    for (auto _ : state)
    {
        std::unique_ptr<TembrelProcessor> processor;
        const std::function<Peaks()> measure = [&processor]
        {
            Peaks peaks;
            peaks.before = (double) peakResidentBytes();
            juce::MemoryBlock chunk;
            processor->getStateInformationAside (chunk);
            tembrel::SessionAutosave::writeSettings (settingsFile(), otherSettings(), std::move (chunk));
            peaks.after = (double) peakResidentBytes();
            return peaks;
        };
        const auto peaks =
            tembrel::bench::runInChild ([&processor] { processor = largestSong(); }, measure, 600).value_or (Peaks{});
        const auto file = (double) settingsFile().getSize();
        state.counters["before_MB"] = peaks.before / megabyte;
        state.counters["peak_MB"] = peaks.after / megabyte;
        state.counters["growth_MB"] = (peaks.after - peaks.before) / megabyte;
        state.counters["file_MB"] = file / megabyte;
        if (peaks.after <= 0.0)
            state.SkipWithError ("the child process did not report");
    }
}
BENCHMARK (BM_SessionWritePeakMemory)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
