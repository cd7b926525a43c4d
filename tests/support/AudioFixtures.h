/*
 * Builds small in-memory WAV files for tests, as raw bytes or as Base64 text. The samples are a
 * sine whose amplitude is seed and whose phase shifts by one sample per channel.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tembrel::test
{
/** A short WAV file made at test time, as bytes; `seed` varies the content so two fixtures differ. */
inline juce::MemoryBlock makeWavBytes (int frames = 64, double rate = 44100.0, int channels = 1, float seed = 0.25f)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, seed * std::sin (0.1f * (float) (i + ch)));

    juce::MemoryBlock bytes;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate, (unsigned) channels, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, frames);
    // Destroying the writer before returning completes the WAV data held in bytes.
    writer.reset();
    return bytes;
}

inline juce::String makeWavBase64 (int frames = 64, double rate = 44100.0, int channels = 1, float seed = 0.25f)
{
    const auto bytes = makeWavBytes (frames, rate, channels, seed);
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}
} // namespace tembrel::test
