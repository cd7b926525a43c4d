// Wall and CPU time of answering a hostile or a large valid sample file on each way a sample comes in:
//   - restore: a host state chunk (the lane format) naming the file as an instrument's sample path, and
//     the sample reload that follows it;
//   - open: a project file, either the same state naming the path, or a native document holding the file
//     (for files the sample bank takes, up to 27 MiB);
//   - import: the page's import request with the file as its body (for files the bank takes).
// Each run happens in a child process of its own, which is given at most 120 s; the child sets up the
// processor and the bytes it is handed, then times the one call. A run over a second of CPU is reported as
// an error: every file must be answered, with its sound or the Spanish refusal, within a second.
//
// The files are made once in the bench folder (sparse where they are mostly zeros):
//   - Ogg: a Vorbis tone's header pages followed by zeros, 24 MB, 64 MiB and 1 GB; 24 MB of the smallest
//     pages after the tone's header pages, and after the tone beside a second stream's pages;
//   - MP3: 300 MB of silent frames, and the tone behind a 256 MB ID3v2 tag;
//   - a valid 30-s Ogg at the highest bit rate JUCE's writer gives (white noise, stereo, 192 kHz,
//     quality 10), which must load.

#include "InChild.h"
#include "bridge/JsonObjects.h"
#include "editor/SampleImport.h"
#include "engine/JsonText.h"
#include "support/Mp3Fixtures.h"
#include "support/OggPages.h"
#include "support/ProcessorFixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace
{
constexpr juce::int64 megabyte = 1 << 20;

juce::File benchFolder() { return tembrel::bench::folder ("tembrel-hostile-sample-bench"); }

double processSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** `head`, zeros up to `size` bytes (not written: the file is sparse), then `tail`. */
void writeSparse (const juce::File& file, const std::string& head, juce::int64 size, const std::string& tail = {})
{
    file.replaceWithData (head.data(), head.size());
    if (::truncate (file.getFullPathName().toRawUTF8(), (off_t) size) != 0)
        std::fprintf (stderr, "could not size %s\n", file.getFullPathName().toRawUTF8());
    if (!tail.empty())
        file.appendData (tail.data(), tail.size());
}

/** `head`, then `unit` over and over up to about `size` bytes. */
void writeRepeated (const juce::File& file, const std::string& head, const std::string& unit, juce::int64 size)
{
    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();
    out.write (head.data(), head.size());
    std::string block;
    while ((juce::int64) block.size() < megabyte)
        block += unit;
    for (auto written = (juce::int64) head.size(); written + (juce::int64) block.size() <= size;
         written += (juce::int64) block.size())
        out.write (block.data(), block.size());
}

std::string toneMp3()
{
    juce::MemoryOutputStream tone;
    juce::Base64::convertFromBase64 (tone, tembrel::test::toneMp3Base64);
    return {static_cast<const char*> (tone.getData()), tone.getDataSize()};
}

void writeNoiseOgg (const juce::File& file)
{
    juce::FileOutputStream* out = new juce::FileOutputStream (file);
    out->setPosition (0);
    out->truncate();
    juce::OggVorbisAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, 192000.0, 2, 16, {}, 10));
    juce::Random random (34);
    juce::AudioBuffer<float> noise (2, 192000);
    for (int second = 0; second < 30; ++second)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (c, i, random.nextFloat() * 1.8f - 0.9f);
        writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples());
    }
}

struct SampleFile
{
    const char* name;
    std::function<void (const juce::File&)> make;
    bool loads; // the valid file's sound must come in
};

/** The tone's header pages (those of granule position 0). */
std::string toneHeaders()
{
    size_t headersEnd = 0;
    return tembrel::test::ogg::tone (headersEnd).substr (0, headersEnd);
}

/** The tone's header pages, then its smallest pages (27 bytes, nothing in them) up to `size`. */
void writeSmallestPages (const juce::File& file, juce::int64 size)
{
    const auto headers = toneHeaders();
    writeRepeated (file, headers, tembrel::test::ogg::page (tembrel::test::ogg::serialOf (headers), 2, -1, 0, {}),
                   size);
}

/** The tone beside a second stream, then that stream's smallest pages up to `size`. */
void writeSecondStreamPages (const juce::File& file, juce::int64 size)
{
    std::uint32_t second = 0;
    const auto beside = tembrel::test::ogg::toneBesideASecondStream (second);
    writeRepeated (file, beside, tembrel::test::ogg::page (second, 1, -1, 0, {}), size);
}

std::vector<SampleFile> sampleFiles()
{
    const auto zerosAfterHeaders = [] (juce::int64 size)
    { return [size] (const juce::File& f) { writeSparse (f, toneHeaders(), size); }; };
    return {
        {"ogg-headers-then-zeros-24MB", zerosAfterHeaders (24'000'000), false},
        {"ogg-headers-then-smallest-pages-24MB", [] (const juce::File& f) { writeSmallestPages (f, 24'000'000); },
         false},
        {"ogg-tone-then-smallest-pages-of-a-second-stream-24MB",
         [] (const juce::File& f) { writeSecondStreamPages (f, 24'000'000); }, true},
        {"ogg-headers-then-zeros-64MiB", zerosAfterHeaders (64 * megabyte), false},
        {"ogg-headers-then-zeros-1GB", zerosAfterHeaders (1'000'000'000), false},
        {"mp3-of-silent-frames-300MB",
         [] (const juce::File& f)
         { writeRepeated (f, {}, std::string ("\xff\xfb\x90\x00", 4) + std::string (413, '\0'), 300'000'000); },
         false},
        {"mp3-behind-an-id3-tag-of-256MB",
         [] (const juce::File& f)
         { writeSparse (f, std::string ("ID3\x04\0\0\x7f\x7f\x7f\x7f", 10), 10 + 0x0fffffff, toneMp3()); },
         true},
        {"ogg-valid-30s-stereo-192kHz-quality-10", writeNoiseOgg, true},
    };
}

juce::File sampleFile (const SampleFile& sample)
{
    const auto file = benchFolder().getChildFile (juce::String (sample.name) +
                                                  (juce::String (sample.name).startsWith ("mp3") ? ".mp3" : ".ogg"));
    if (!file.existsAsFile())
        tembrel::bench::makeInChild ([&] { sample.make (file); });
    return file;
}

/** The program's state in the lane format, naming `file` as instrument 4's sample. */
std::unique_ptr<juce::XmlElement> stateNaming (const juce::File& file)
{
    auto state = std::make_unique<juce::XmlElement> ("CadroTembrelNext62");
    state->setAttribute ("version", 1);
    state->createNewChildElement ("Lanes");
    auto* sample = state->createNewChildElement ("Samples")->createNewChildElement ("Sample");
    sample->setAttribute ("instrument", 4);
    sample->setAttribute ("path", file.getFullPathName());
    return state;
}

struct Timing
{
    double wall = 0.0, cpu = 0.0; // seconds
    int outcome = -1;             // 1: the sound came in; 0: refused; -1: no answer
};

/** Runs `call` in a child process after `setUp`, timing the call; at most `limit` seconds. */
Timing timeInChild (const std::function<void()>& setUp, const std::function<bool()>& call, int limit = 120)
{
    const std::function<Timing()> measure = [&call]
    {
        Timing timing;
        const auto cpu = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        timing.outcome = call() ? 1 : 0;
        timing.wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        timing.cpu = processSeconds() - cpu;
        return timing;
    };
    return tembrel::bench::runInChild (setUp, measure, limit).value_or (Timing{(double) limit, (double) limit, -1});
}

enum class Way
{
    restore,
    openState,
    openNative,
    import
};

void BM_HostileSample (benchmark::State& state, const SampleFile& sample, Way way)
{
    const auto file = sampleFile (sample);
    const bool bankTakes = file.getSize() <= (juce::int64) tembrel::sampleImport::maxBodySize;
    if ((way == Way::openNative || way == Way::import) && !bankTakes)
    {
        state.SkipWithError ("over the bank's 27 MiB: refused from its size");
        return;
    }

    for (auto _ : state)
    {
        std::unique_ptr<TembrelProcessor> processor;
        juce::MemoryBlock bytes;
        const auto project = benchFolder().getChildFile ("project.json");
        const auto timing = timeInChild (
            [&]
            {
                processor = tembrel::test::makeStandaloneProcessor();
                if (way == Way::restore)
                    juce::AudioProcessor::copyXmlToBinary (*stateNaming (file), bytes);
                else if (way == Way::openState)
                    project.replaceWithText (stateNaming (file)->toString());
                else
                {
                    file.loadFileAsData (bytes);
                    if (way == Way::openNative)
                    {
                        const auto record = tembrel::makeObject (
                            {{"assetId", "bench"},
                             {"base64", juce::Base64::toBase64 (bytes.getData(), bytes.getSize())}});
                        project.replaceWithText (
                            tembrel::toJsonText (tembrel::makeObject ({{"format", "CadroTembrelNative"},
                                                                       {"version", 2},
                                                                       {"project", processor->bridge.getWebProject()},
                                                                       {"samples", juce::Array<juce::var>{record}}})));
                        bytes.reset();
                    }
                }
            },
            [&]
            {
                juce::String error;
                switch (way)
                {
                    case Way::restore:
                        processor->setStateInformation (bytes.getData(), (int) bytes.getSize());
                        processor->handleUpdateNowIfNeeded();
                        return processor->samples.instrumentSamples()[4].load() != nullptr;
                    case Way::openState:
                        processor->loadProjectFromFile (project, error);
                        processor->handleUpdateNowIfNeeded();
                        return processor->samples.instrumentSamples()[4].load() != nullptr;
                    case Way::openNative:
                        return processor->loadProjectFromFile (project, error);
                    case Way::import:
                        break;
                }
                const auto answer = tembrel::sampleImport::answer (
                    *processor, "/import?assetId=bench&epoch=-1",
                    {static_cast<const std::byte*> (bytes.getData()), bytes.getSize(), true, {}});
                return answer.has_value() &&
                       juce::String::fromUTF8 (reinterpret_cast<const char*> (answer->data.data()),
                                               (int) answer->data.size())
                           .startsWith ("{\"ok\": true");
            });

        state.counters["wall_s"] = timing.wall;
        state.counters["cpu_s"] = timing.cpu;
        state.counters["loaded"] = timing.outcome;
        std::fprintf (stderr, "%s: wall %.3f s, CPU %.3f s, %s\n", sample.name, timing.wall, timing.cpu,
                      timing.outcome < 0   ? "no answer"
                      : timing.outcome > 0 ? "loaded"
                                           : "refused");
        if (timing.outcome < 0)
            state.SkipWithError ("no answer within the time given");
        else if ((timing.outcome == 1) != sample.loads)
            state.SkipWithError (sample.loads ? "the valid file was refused" : "the hostile file was taken");
        else if (timing.cpu > 1.0)
            state.SkipWithError ("over a second of CPU");
    }
}

const bool registered = []
{
    const std::pair<Way, const char*> ways[] = {{Way::restore, "restore"},
                                                {Way::openState, "open_state"},
                                                {Way::openNative, "open_native"},
                                                {Way::import, "import"}};
    static const auto files = sampleFiles();
    for (const auto& sample : files)
        for (const auto& [way, wayName] : ways)
            benchmark::RegisterBenchmark ((std::string ("BM_HostileSample/") + wayName + "/" + sample.name).c_str(),
                                          [&sample, way = way] (benchmark::State& s)
                                          { BM_HostileSample (s, sample, way); })
                ->Unit (benchmark::kMillisecond)
                ->Iterations (1);
    return true;
}();
} // namespace
