#pragma once

// The pieces of the largest song the program holds: native documents whose samples are as long as the store takes.

#include "bridge/JsonObjects.h"
#include "support/EncodedAudio.h"

#include <juce_core/juce_core.h>

namespace tembrel::bench
{
inline juce::var sampleRecord (const juce::String& id, const juce::String& base64)
{
    return tembrel::makeObject (
        {{"assetId", id}, {"name", id}, {"base64", base64}, {"targetInst", "kick"}, {"listed", true}});
}

inline juce::var nativeDocument (const juce::var& project, const juce::Array<juce::var>& samples)
{
    return tembrel::makeObject (
        {{"format", "CadroTembrelNative"}, {"version", 2}, {"project", project}, {"samples", samples}});
}

/** A WAV of 30 s of 16-bit mono sound at 384 kHz: the longest sound the store takes, and the largest file
    of it that a sample's base64 text may hold (30.7 MB of text of the 37.7 MB allowed). */
inline juce::String longestSampleBase64()
{
    constexpr int rate = 384000, frames = 30 * rate;
    juce::MemoryOutputStream wav;
    tembrel::test::writeMonoWav16Header (wav, rate, static_cast<juce::uint32> (frames * 2));
    for (int i = 0; i < frames; ++i)
        wav.writeShort ((short) ((i * 97) % 20000 - 10000));
    return juce::Base64::toBase64 (wav.getData(), wav.getDataSize());
}
} // namespace tembrel::bench
