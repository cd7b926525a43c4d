// Peak memory of restoring a large host state chunk and of opening a project beside a full sample store.
// Each run happens in a child process of its own, which reads what it restores from a file made
// beforehand; the high-water mark of its resident memory (getrusage) is the measure. A run whose peak
// passes its goal is reported as an error.
//
// The processor alone: the mark after the restore is set against the mark before it (the processor
// built, the chunk or file in memory):
//   - a 127 MB chunk (a native document whose four samples fill it) restores within 2.5 times its size;
//   - a 127 MB chunk holding two samples of the largest sound the store takes (30 s at 384 kHz, 184 MB
//     decoded; the rest of its document white space) restores within 2.5 times its size;
//   - with 24 samples of 30 s (253 MB of decoded sound) in the store, opening a second project of 24 more
//     grows the process by less than 32 MB: it is refused from the length its files declare, before any is
//     decoded beside the full store.
//
// The engine host (tembrel-engine-host, the program the page tests drive), whole: the program's own
// peak, from its start to its end, its requests read from a file:
//   - answering one "hello" (what the program takes before any song: code, libraries, the processor);
//   - "host.setState" with either 127 MB chunk as base64 (169 MB of request): within 2.5 times the chunk;
//   - opening the project of 24 samples, then the second one: under 300 MB.

#include "InChild.h"
#include "LargestState.h"
#include "bridge/JsonObjects.h"
#include "engine/JsonText.h"
#include "support/EncodedAudio.h"
#include "support/ProcessorFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr double megabyte = 1.0e6;

long peakResidentBytes()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

struct Peaks
{
    double before = 0.0, after = 0.0; // bytes
    bool succeeded = false;
};

/** Runs `body` in a child process after `setUp`; the child's peak resident memory before and after `body`. */
Peaks measureInChild (const std::function<void()>& setUp, const std::function<bool()>& body)
{
    const std::function<Peaks()> measure = [&body]
    {
        Peaks peaks;
        peaks.before = (double) peakResidentBytes();
        peaks.succeeded = body();
        peaks.after = (double) peakResidentBytes();
        return peaks;
    };
    return tembrel::bench::runInChild (setUp, measure, 600).value_or (Peaks{});
}

using tembrel::bench::longestSampleBase64;
using tembrel::bench::makeInChild;
using tembrel::bench::nativeDocument;
using tembrel::bench::sampleRecord;

juce::File benchFolder() { return tembrel::bench::folder ("tembrel-restore-memory-bench"); }

/** A WAV of two frames behind a chunk of `padding` bytes that no reader looks at. */
juce::String paddedWavBase64 (int padding)
{
    juce::MemoryOutputStream wav;
    const auto le32 = [&wav] (int v) { wav.writeInt (v); };
    wav.write ("RIFF", 4);
    le32 (4 + 24 + 8 + padding + 8 + 4);
    wav.write ("WAVEfmt ", 8);
    le32 (16);
    wav.writeShort (1);
    wav.writeShort (1);
    le32 (44100);
    le32 (88200);
    wav.writeShort (2);
    wav.writeShort (16);
    wav.write ("JUNK", 4);
    le32 (padding);
    wav.writeRepeatedByte (0, (size_t) padding);
    wav.write ("data", 4);
    le32 (4);
    le32 (0x10001000);
    return juce::Base64::toBase64 (wav.getData(), wav.getDataSize());
}

/** The file of the 127 MB host state chunk: the program's XML state around a native document whose four
    samples (31.7 MB of base64 each) fill it. */
juce::File largeChunkFile()
{
    const auto file = benchFolder().getChildFile ("chunk-127MB.bin");
    if (!file.existsAsFile())
        makeInChild (
            [&file]
            {
                auto processor = tembrel::test::makeStandaloneProcessor();
                const auto base64 = paddedWavBase64 (23'800'000);
                juce::Array<juce::var> samples;
                for (int i = 0; i < 4; ++i)
                    samples.add (sampleRecord ("big-" + juce::String (i), base64));
                juce::XmlElement root ("CadroTembrelNext62");
                root.setAttribute ("version", 1);
                root.createNewChildElement ("NativeWebDocument")
                    ->addTextElement (
                        tembrel::toJsonText (nativeDocument (processor->bridge.getWebProject(), samples)));
                juce::MemoryBlock chunk;
                juce::AudioProcessor::copyXmlToBinary (root, chunk);
                file.replaceWithData (chunk.getData(), chunk.getSize());
            });
    return file;
}

/** The file of a 127 MB host state chunk whose native document holds two samples of the longest sound the
    store takes (184 MB decoded, as much of it as two samples of that rate can fill), the rest of its text
    white space between the document's members. */
juce::File largestSamplesChunkFile()
{
    const auto file = benchFolder().getChildFile ("chunk-127MB-largest-samples.bin");
    if (!file.existsAsFile())
        makeInChild (
            [&file]
            {
                constexpr size_t chunkSize = 127'000'000;
                auto processor = tembrel::test::makeStandaloneProcessor();
                const auto base64 = longestSampleBase64();
                juce::Array<juce::var> samples;
                for (int i = 0; i < 2; ++i)
                    samples.add (sampleRecord ("longest-" + juce::String (i), base64));
                const auto documentText =
                    tembrel::toJsonText (nativeDocument (processor->bridge.getWebProject(), samples));
                const auto chunkOf = [&documentText] (size_t whiteSpace)
                {
                    juce::XmlElement root ("CadroTembrelNext62");
                    root.setAttribute ("version", 1);
                    root.createNewChildElement ("NativeWebDocument")
                        ->addTextElement ("{" + juce::String::repeatedString (" ", (int) whiteSpace) +
                                          documentText.substring (1));
                    juce::MemoryBlock chunk;
                    juce::AudioProcessor::copyXmlToBinary (root, chunk);
                    return chunk;
                };
                const auto chunk = chunkOf (chunkSize - chunkOf (0).getSize());
                file.replaceWithData (chunk.getData(), chunk.getSize());
            });
    return file;
}

/** A project file of 24 samples of 30 s of stereo silence at 44.1 kHz (FLAC, a few kilobytes each), under
    asset ids that start with `prefix`. */
juce::File silentProjectFile (const juce::String& prefix)
{
    const auto file = benchFolder().getChildFile ("silence-" + prefix + ".json");
    if (!file.existsAsFile())
        makeInChild (
            [&file, &prefix]
            {
                juce::MemoryBlock flac;
                {
                    juce::FlacAudioFormat format;
                    std::unique_ptr<juce::AudioFormatWriter> writer (
                        format.createWriterFor (new juce::MemoryOutputStream (flac, false), 44100.0, 2, 16, {}, 0));
                    juce::AudioBuffer<float> silence (2, 44100);
                    silence.clear();
                    for (int second = 0; second < 30; ++second)
                        writer->writeFromAudioSampleBuffer (silence, 0, 44100);
                }
                const auto base64 = juce::Base64::toBase64 (flac.getData(), flac.getSize());
                auto processor = tembrel::test::makeStandaloneProcessor();
                juce::Array<juce::var> samples;
                for (int i = 0; i < 24; ++i)
                    samples.add (sampleRecord (prefix + juce::String (i), base64));
                file.replaceWithText (
                    tembrel::toJsonText (nativeDocument (processor->bridge.getWebProject(), samples)));
            });
    return file;
}

/** Runs the engine host on the requests of `requests`, its replies going to `replies`; its peak resident
    memory, 0 when it did not run to its end. The program is the one built beside the bench, or the one
    TEMBREL_ENGINE_HOST names (to set one build against another). */
double engineHostPeak (const juce::File& requests, const juce::File& replies)
{
    const char* named = std::getenv ("TEMBREL_ENGINE_HOST");
    const char* program = named != nullptr && *named != 0 ? named : TEMBREL_ENGINE_HOST;
    const pid_t child = fork();
    if (child == 0)
    {
        const int in = open (requests.getFullPathName().toRawUTF8(), O_RDONLY);
        const int out = open (replies.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2 (in, STDIN_FILENO) < 0 || dup2 (out, STDOUT_FILENO) < 0)
            _exit (127);
        execl (program, program, (char*) nullptr);
        _exit (127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4 (child, &status, 0, &usage) != child || !WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return 0.0;
    return (double) usage.ru_maxrss * 1024.0;
}

/** A request line of the page link. */
juce::String requestLine (int id, const juce::String& command, const juce::var& data)
{
    return tembrel::toJsonText (
        tembrel::makeObject ({{"id", id}, {"command", command}, {"data", data}, {"epoch", -1}}));
}

/** The file of `lines`, one request a line, made once. */
juce::File requestFile (const juce::String& name, const std::function<juce::StringArray()>& lines)
{
    const auto file = benchFolder().getChildFile (name);
    if (!file.existsAsFile())
        makeInChild ([&] { file.replaceWithText (lines().joinIntoString ("\n") + "\n"); });
    return file;
}

/** The replies of a run of the engine host, one a line. */
juce::StringArray hostReplies (const juce::File& replies)
{
    juce::StringArray lines;
    lines.addLines (replies.loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

void report (benchmark::State& state, const Peaks& peaks, double goalBytes, double scale)
{
    state.counters["before_MB"] = peaks.before / megabyte;
    state.counters["peak_MB"] = peaks.after / megabyte;
    state.counters["growth_MB"] = (peaks.after - peaks.before) / megabyte;
    if (scale > 0.0)
    {
        state.counters["growth_x"] = (peaks.after - peaks.before) / scale;
        state.counters["peak_x"] = peaks.after / scale;
    }
    std::fprintf (stderr, "before %.0f MB, peak %.0f MB, growth %.0f MB\n", peaks.before / megabyte,
                  peaks.after / megabyte, (peaks.after - peaks.before) / megabyte);
    if (peaks.after <= 0.0)
        state.SkipWithError ("the child process did not report");
    else if (peaks.after - peaks.before > goalBytes)
        state.SkipWithError ("peak memory over its goal");
}

/** Restores a chunk as a host gives it (the host keeps it); whether the restore went as `restored` says. */
void restoreChunk (benchmark::State& state, const juce::File& file, bool restored)
{
    const auto size = (double) file.getSize();
    for (auto _ : state)
    {
        std::unique_ptr<TembrelProcessor> processor;
        juce::MemoryBlock chunk;
        const auto peaks = measureInChild (
            [&]
            {
                processor = tembrel::test::makeStandaloneProcessor();
                file.loadFileAsData (chunk);
            },
            [&]
            {
                juce::String error;
                return processor->restoreStateChunk (chunk.getData(), (int) chunk.getSize(), error) == restored;
            });
        report (state, peaks, 2.5 * size, size);
        state.counters["chunk_MB"] = size / megabyte;
        if (!peaks.succeeded)
            state.SkipWithError (restored ? "the chunk was not restored" : "the chunk was not refused");
    }
}

/** Restores the 127 MB chunk; the restore is refused (64 MiB of base64 at most per project), after
    reading the whole document and decoding two of its samples. */
void BM_RestoreOf127MBChunk (benchmark::State& state) { restoreChunk (state, largeChunkFile(), false); }
BENCHMARK (BM_RestoreOf127MBChunk)->Unit (benchmark::kMillisecond)->Iterations (1);

/** Restores the 127 MB chunk of the two largest samples: the whole song and both samples. */
void BM_RestoreOfChunkWithLargestSamples (benchmark::State& state)
{
    restoreChunk (state, largestSamplesChunkFile(), true);
}
BENCHMARK (BM_RestoreOfChunkWithLargestSamples)->Unit (benchmark::kMillisecond)->Iterations (1);

/** Opens a project that fills the store, then a second one that cannot join it. */
void BM_SecondProjectBesideAFullStore (benchmark::State& state)
{
    const auto first = silentProjectFile ("first-");
    const auto second = silentProjectFile ("second-");
    for (auto _ : state)
    {
        std::unique_ptr<TembrelProcessor> processor;
        const auto peaks = measureInChild (
            [&]
            {
                processor = tembrel::test::makeStandaloneProcessor();
                juce::String error;
                if (!processor->loadProjectFromFile (first, error))
                    std::fprintf (stderr, "first project: %s\n", error.toRawUTF8());
            },
            [&]
            {
                juce::String error;
                return !processor->loadProjectFromFile (second, error) &&
                       error == juce::String::fromUTF8 (u8"Límite de memoria de muestras alcanzado");
            });
        report (state, peaks, 32.0 * megabyte, 0.0);
        if (!peaks.succeeded)
            state.SkipWithError ("the second project was not refused for the store's limit");
    }
}
BENCHMARK (BM_SecondProjectBesideAFullStore)->Unit (benchmark::kMillisecond)->Iterations (1);

/** The engine host answering one request: the memory it takes before any song. */
void BM_EngineHostAtRest (benchmark::State& state)
{
    const auto requests =
        requestFile ("host-hello.jsonl", [] { return juce::StringArray (requestLine (1, "hello", {})); });
    const auto replies = benchFolder().getChildFile ("host-hello-replies.jsonl");
    for (auto _ : state)
    {
        const auto peak = engineHostPeak (requests, replies);
        state.counters["peak_MB"] = peak / megabyte;
        std::fprintf (stderr, "engine host at rest: peak %.0f MB\n", peak / megabyte);
        if (peak <= 0.0 || hostReplies (replies).size() != 1)
            state.SkipWithError ("the engine host did not answer");
    }
}
BENCHMARK (BM_EngineHostAtRest)->Unit (benchmark::kMillisecond)->Iterations (1);

/** The engine host restoring a chunk as the page link carries it, the request made once as `requestName`;
    whether the restore went as `restored` says. */
void engineHostRestore (benchmark::State& state, const juce::File& chunk, const juce::String& requestName,
                        bool restored)
{
    const auto size = (double) chunk.getSize();
    const auto requests = requestFile (
        requestName,
        [&chunk]
        {
            juce::MemoryBlock bytes;
            chunk.loadFileAsData (bytes);
            const auto base64 = juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
            return juce::StringArray (requestLine (1, "host.setState", tembrel::makeObject ({{"base64", base64}})));
        });
    const auto replies = benchFolder().getChildFile ("host-set-state-replies.jsonl");
    for (auto _ : state)
    {
        const auto peak = engineHostPeak (requests, replies);
        state.counters["chunk_MB"] = size / megabyte;
        state.counters["peak_MB"] = peak / megabyte;
        state.counters["peak_x"] = peak / size;
        std::fprintf (stderr, "engine host, %.0f MB chunk: peak %.0f MB (%.2f x the chunk)\n", size / megabyte,
                      peak / megabyte, peak / size);
        const auto lines = hostReplies (replies);
        const auto expected = restored ? "{\"id\": 1, \"ok\": true" : "{\"id\": 1, \"ok\": false";
        if (peak <= 0.0 || lines.size() != 1 || !lines[0].startsWith (expected))
            state.SkipWithError (restored ? "the engine host did not restore the chunk"
                                          : "the engine host did not refuse the chunk");
        else if (peak > 2.5 * size)
            state.SkipWithError ("peak memory over its goal");
    }
}

/** The engine host restoring the 127 MB chunk; refused, as above. */
void BM_EngineHostRestoreOf127MBChunk (benchmark::State& state)
{
    engineHostRestore (state, largeChunkFile(), "host-set-state-127MB.jsonl", false);
}
BENCHMARK (BM_EngineHostRestoreOf127MBChunk)->Unit (benchmark::kMillisecond)->Iterations (1);

/** The engine host restoring the 127 MB chunk of the two largest samples. */
void BM_EngineHostRestoreOfChunkWithLargestSamples (benchmark::State& state)
{
    engineHostRestore (state, largestSamplesChunkFile(), "host-set-state-largest-samples.jsonl", true);
}
BENCHMARK (BM_EngineHostRestoreOfChunkWithLargestSamples)->Unit (benchmark::kMillisecond)->Iterations (1);

/** The engine host opening the project that fills the store, then the second one. */
void BM_EngineHostSecondProjectBesideAFullStore (benchmark::State& state)
{
    const auto first = silentProjectFile ("first-");
    const auto second = silentProjectFile ("second-");
    const auto requests =
        requestFile ("host-two-projects.jsonl",
                     [&]
                     {
                         juce::StringArray lines;
                         for (const auto& file : {first, second})
                             lines.add (requestLine (lines.size() + 1, "open",
                                                     tembrel::makeObject ({{"path", file.getFullPathName()}})));
                         return lines;
                     });
    const auto replies = benchFolder().getChildFile ("host-two-projects-replies.jsonl");
    for (auto _ : state)
    {
        const auto peak = engineHostPeak (requests, replies);
        state.counters["peak_MB"] = peak / megabyte;
        std::fprintf (stderr, "engine host, two projects: peak %.0f MB\n", peak / megabyte);
        const auto lines = hostReplies (replies);
        const auto refusal = juce::String::fromUTF8 (u8"L\\u00edmite de memoria de muestras alcanzado");
        if (peak <= 0.0 || lines.size() != 2 || !lines[0].startsWith ("{\"id\": 1, \"ok\": true") ||
            !lines[1].contains (refusal))
            state.SkipWithError ("the engine host did not open the first project and refuse the second");
        else if (peak > 300.0 * megabyte)
            state.SkipWithError ("peak memory over its goal");
    }
}
BENCHMARK (BM_EngineHostSecondProjectBesideAFullStore)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
