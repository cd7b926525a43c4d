/*
 * Renders one cycle of the rack offline at 48 kHz to a 24-bit stereo WAV. collectEvents turns each
 * audible step into sample positions within the cycle; renderWavFile runs a fresh engine up to
 * each event, starts the hit there, renders the tail, soft-clips both channels, encodes into
 * memory and hands the bytes to replaceFileWithBytes.
 */
#include "Exports.h"

#include "FileReplace.h"
#include "RackEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include "OutputStage.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Offline render of one cycle of the rack (plus a four-second tail) through a private engine.

namespace
{
constexpr double exportRate = 48000.0;
// Four seconds at exportRate, so hits near the cycle's end can ring out.
constexpr int tailFrames = 192000;

struct RenderEvent
{
    int32_t lane;
    int32_t step;
    int32_t sample;
};

// Once any enabled lane is soloed only soloed lanes play; muted or disabled lanes never do.
bool isAudible (const tembrel::Lane& lane, bool anySolo)
{
    return lane.enabled && ! lane.mute && (! anySolo || lane.solo);
}

std::vector<RenderEvent> collectEvents (const tembrel::Project& project, double bpm, int cycleFrames)
{
    bool anySolo = false;
    for (const auto& lane : project.lanes)
        anySolo = anySolo || (lane.enabled && lane.solo);

    // 2880000 is 60 seconds times 48000 frames, so at 120 bpm a beat spans 24000 samples.
    const double beatsPerSample = bpm / 2880000.0;
    const double end = cycleFrames * beatsPerSample;

    std::vector<RenderEvent> events;
    for (int i = 0; i < tembrel::numLanes; ++i)
    {
        const auto& lane = project.lanes[i];
        if (! isAudible (lane, anySolo))
            continue;

        // A lane repeats every length sixteenths: length 16 repeats every 4 beats, twice in an
        // 8-beat cycle.
        const double period = lane.length * 0.25;
        for (int k = 0; k < lane.length; ++k)
        {
            const auto& step = lane.steps[k];
            if (! step.on)
                continue;

            // Step k sits k sixteenths in, shifted by its offset taken as milliseconds; e.g. k = 4
            // at 120 bpm gives x = 1, first = -1, last = 2, and only r = 0 and 1 land inside 8
            // beats, at samples 24000 and 120000.
            const double x = k * 0.25 + step.offset * bpm / 60000.0;
            const auto first = (long long) std::floor (-x / period);
            const auto last = (long long) std::ceil ((end - x) / period);
            for (long long r = first; r <= last; ++r)
            {
                const double y = (double) r * period + x;
                // The tolerances keep rounding error from dropping a hit at beat 0 or adding one
                // at the cycle end, and nudge 23999.9999999 up to sample 24000.
                if (y < -0.0000000001 || y >= end - 0.0000000001)
                    continue;
                const double s = std::floor (y / beatsPerSample + 0.0000001);
                if (s < 0.0 || s >= cycleFrames)
                    continue;
                events.push_back ({ i, k, (int32_t) s });
            }
        }
    }

    // A stable sort keeps hits on one sample in lane then step order, which decides voice stealing
    // and hi-hat choking.
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    return events;
}
} // namespace

bool tembrel::renderWavFile (const tembrel::Project& project, const tembrel::WavExportSettings& settings,
                             const juce::File& file, juce::String& error)
{
    const double bpm = settings.bpm;
    const bool bypass = settings.bypass;

    double cycleBeats = 0.0;
    for (const auto& lane : project.lanes)
        if (lane.enabled)
            cycleBeats = std::max (cycleBeats, lane.length * 0.25);
    if (cycleBeats <= 0.0)
    {
        error = juce::String::fromUTF8 ("Rack vacío");
        return false;
    }

    // E.g. 8 beats at 120 bpm gives 192000 frames, before the tail.
    const int cycleFrames = (int) std::ceil (cycleBeats * 60.0 / bpm * exportRate);
    const int totalFrames = cycleFrames + tailFrames;
    juce::AudioBuffer<float> output (2, totalFrames);
    output.clear();

    auto engine = std::make_unique<tembrel::RackEngine>();
    tembrel::prepareEngine (*engine, exportRate);

    auto* left = output.getWritePointer (0);
    auto* right = output.getWritePointer (1);
    int position = 0;
    for (const auto& e : collectEvents (project, bpm, cycleFrames))
    {
        // Events on the same sample render zero frames between them, so each hit starts exactly at
        // its sample.
        tembrel::renderRange (*engine, project, left, right, position, e.sample - position, bpm, bypass);
        position = e.sample;

        const auto& lane = project.lanes[e.lane];
        if (lane.routeInternal)
        {
            const auto& step = lane.steps[e.step];
            tembrel::startVoice (*engine, project.lanes, e.lane, e.step, step.velocity, step.art, nullptr,
                                  settings.samples);
        }
    }
    tembrel::renderRange (*engine, project, left, right, position, totalFrames - position, bpm, bypass);

    for (int ch = 0; ch < 2; ++ch)
        tembrel::softClip (output.getWritePointer (ch), totalFrames, settings.gain);

    // Encoded in memory, then written beside the target and moved over it only when complete.
    juce::MemoryBlock encoded;
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::MemoryOutputStream> (encoded, false);
        // If no writer is made the unique_ptr still owns the stream and deletes it on return.
        // Leaving this scope destroys the writer, which finishes the WAV data in encoded before it
        // is used.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), exportRate, 2, 24, {}, 0));
        if (writer == nullptr)
        {
            error = juce::String::fromUTF8 ("No se pudo crear el WAV");
            return false;
        }
        stream.release(); // the writer owns it now
        if (! writer->writeFromAudioSampleBuffer (output, 0, totalFrames))
            return false;
    }

    juce::String why;
    // A result outside these three cases reaches the final return false.
    switch (tembrel::replaceFileWithBytes (file, encoded.getData(), encoded.getSize(), &why))
    {
        case tembrel::FileReplaceResult::written: return true;
        case tembrel::FileReplaceResult::cannotOpen:
            error = juce::String::fromUTF8 ("No se puede escribir el WAV: ") + why;
            return false;
        case tembrel::FileReplaceResult::writeFailed:
            error = juce::String::fromUTF8 ("No se pudo completar la operación: ") + why;
            return false;
    }
    return false;
}
