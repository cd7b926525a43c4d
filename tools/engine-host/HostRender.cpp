/*
 * Renders the processor offline for the "host.render" verb. The length comes from "blocks" or
 * "seconds", and processBlock runs once per block with an emptied MIDI buffer. Each block adds to
 * a peak and a list of outgoing MIDI, and its audio goes to an optional WAV file. framesRendered
 * carries the position across calls, so MIDI times are absolute and each render continues where
 * the last one stopped.
 */
#include "EngineHost.h"

#include "bridge/JsonObjects.h"
#include "bridge/WebDocumentReading.h"

#include <cmath>

// "host.render": runs the audio callback as a device would, from where the last render stopped.

namespace
{
constexpr double longestRenderSeconds = 3600.0;

int64_t framesToRender (const EngineHost& host, const juce::var& data)
{
    // One hour at 48 kHz, which is 172,800,000 frames.
    const auto limit = (int64_t) (longestRenderSeconds * EngineHost::sampleRate);
    double frames = 0.0;
    // "blocks" wins whenever it is present: 2.7 blocks at 480 gives trunc 2 × 480 = 960 frames.
    // Otherwise 0.5 seconds gives round(24,000) frames.
    if (tembrel::findMember (data, "blocks") != nullptr)
        frames = std::trunc (tembrel::getNumber (data, "blocks", 0.0)) * host.blockSize();
    else
        frames = std::round (tembrel::getNumber (data, "seconds", 0.0) * EngineHost::sampleRate);

    // The negated comparison also refuses NaN.
    if (!(frames >= 0.0) || frames > (double) limit)
        throw std::runtime_error (u8"Duración de render inválida");
    return (int64_t) frames;
}

std::unique_ptr<juce::AudioFormatWriter> openWav (const juce::var& data)
{
    const auto path = tembrel::getText (data, "path");
    if (path.isEmpty())
        return nullptr;
    if (!juce::File::isAbsolutePath (path))
        throw std::runtime_error (u8"Ruta de archivo inválida");

    const juce::File file (path);
    // JUCE's FileOutputStream appends to an existing file, so the old file is removed first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (!stream->openedOk())
        throw std::runtime_error (u8"No se pudo escribir el archivo de audio");

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), EngineHost::sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        throw std::runtime_error (u8"No se pudo escribir el archivo de audio");
    stream.release(); // the writer owns it now
    return writer;
}

juce::var render (EngineHost& host, const juce::var& data)
{
    const auto total = framesToRender (host, data);
    auto writer = openWav (data);

    juce::AudioBuffer<float> buffer (2, host.blockSize());
    juce::MidiBuffer midi;
    juce::Array<juce::var> midiEvents;
    float peak = 0.0f;

    for (int64_t done = 0; done < total;)
    {
        // The last block may be short: 1000 frames at a block of 480 run as 480, 480, 40.
        const auto frames = (int) std::min<int64_t> (host.blockSize(), total - done);
        buffer.setSize (2, frames, false, false, true);
        midi.clear();
        host.processor().processBlock (buffer, midi);

        peak = std::max ({peak, buffer.getMagnitude (0, 0, frames), buffer.getMagnitude (1, 0, frames)});
        for (const auto event : midi)
        {
            const auto* bytes = event.data;
            // Each row is [absolute frame, byte 0, byte 1, byte 2]. Shorter messages are padded
            // with 0, and longer ones are cut to three bytes.
            juce::Array<juce::var> row{(juce::int64) (host.framesRendered + event.samplePosition)};
            for (int b = 0; b < 3; ++b)
                row.add (b < event.numBytes ? (int) bytes[b] : 0);
            midiEvents.add (std::move (row));
        }

        // A throw here leaves framesRendered already advanced by the blocks written before it.
        if (writer != nullptr && !writer->writeFromAudioSampleBuffer (buffer, 0, frames))
            throw std::runtime_error (u8"No se pudo escribir el archivo de audio");

        host.framesRendered += frames;
        done += frames;
    }

    if (writer != nullptr && !writer->flush())
        throw std::runtime_error (u8"No se pudo escribir el archivo de audio");

    return tembrel::makeObject (
        {{"frames", (juce::int64) total}, {"peak", (double) peak}, {"midi", std::move (midiEvents)}});
}

const EngineHost::Registration renderVerb{"host.render", &render};
} // namespace
