#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace tembrel::test
{
/** A WAV file made by JUCE, as the base64 text the page sends. `value` gives each frame's sample
    of channel c; 32 bits writes floating point samples. */
inline juce::String wavBase64 (int frames, double rate = 48000.0, int channels = 1, int bits = 16,
                               const std::function<float (int frame, int channel)>& value = {})
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::MemoryOutputStream (block, false), rate, (unsigned int) channels, bits, {}, 0));
        juce::AudioBuffer<float> buffer (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int f = 0; f < frames; ++f)
                buffer.setSample (c, f, value ? value (f, c) : 0.25f * (float) ((f + c) % 3));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }
    return juce::Base64::toBase64 (block.getData(), block.getSize());
}

inline juce::var sampleRecord (const juce::String& assetId, const juce::String& base64)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("assetId", assetId);
    o->setProperty ("base64", base64);
    return o;
}

} // namespace tembrel::test
