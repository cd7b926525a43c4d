#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace tembrel::test
{
/** The header of a plain mono 16-bit PCM WAV whose sound data of `dataBytes` follows it. */
inline void writeMonoWav16Header (juce::OutputStream& out, int rate, juce::uint32 dataBytes)
{
    out.write ("RIFF", 4);
    out.writeInt (static_cast<int> (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (rate);
    out.writeInt (rate * 2);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (static_cast<int> (dataBytes));
}

/** A mono 16-bit WAV at 44.1 kHz of a kick / snare / closed-hat groove: kick every half bar, snare a beat
    after it, hat on every eighth, the first sixteenth at 0.5 s. */
inline juce::MemoryBlock grooveWav (double bpm, double seconds)
{
    constexpr int rate = 44100;
    const auto frames = static_cast<int> (seconds * rate);
    std::vector<float> data (static_cast<size_t> (frames), 0.0f);
    juce::Random noise (11);
    const auto sixteenth = 60.0 / bpm / 4.0;
    constexpr double twoPi = 6.283185307179586;

    for (int k = 0; 0.5 + k * sixteenth < seconds - 0.3; ++k)
    {
        const auto first = static_cast<int> (std::lround ((0.5 + k * sixteenth) * rate));
        auto add = [&] (double length, auto&& at)
        {
            for (int i = 0; i < static_cast<int> (length * rate) && first + i < frames; ++i)
                data[static_cast<size_t> (first + i)] += 0.45f * static_cast<float> (at (i / static_cast<double> (rate)));
        };
        if (k % 8 == 0)
            add (0.3, [&] (double t) { return std::sin (twoPi * 60 * t) * std::exp (-25 * t); });
        if (k % 8 == 4)
            add (0.2, [&] (double t)
                 { return std::sin (twoPi * 700 * t) * std::exp (-30 * t) + 0.3 * (noise.nextDouble() * 2 - 1) * std::exp (-40 * t); });
        if (k % 2 == 0)
            add (0.06, [&] (double t) { return 0.25 * (noise.nextDouble() - noise.nextDouble()) * 2 * std::exp (-60 * t); });
    }

    juce::MemoryOutputStream out;
    const auto dataBytes = static_cast<juce::uint32> (frames * 2);
    writeMonoWav16Header (out, rate, dataBytes);
    for (auto v : data)
        out.writeShort (static_cast<short> (std::lround (juce::jlimit (-1.0f, 1.0f, v) * 32767.0f)));
    return out.getMemoryBlock();
}

/** The WAV encoded by a GStreamer encoder chain (for instance "vorbisenc ! oggmux") through gst-launch-1.0;
    empty when the tool or an element is missing. */
inline juce::MemoryBlock encodedWithGStreamer (const juce::MemoryBlock& wav, const juce::String& chain)
{
    const juce::TemporaryFile input (".wav"), output (".out");
    if (!input.getFile().replaceWithData (wav.getData(), wav.getSize()))
        return {};

    juce::StringArray command{"gst-launch-1.0", "-q", "filesrc", "location=" + input.getFile().getFullPathName(),
                              "!", "wavparse", "!", "audioconvert", "!"};
    command.addTokens (chain, " ", {});
    command.addArray (juce::StringArray{"!", "filesink", "location=" + output.getFile().getFullPathName()});

    juce::ChildProcess tool;
    if (!tool.start (command) || !tool.waitForProcessToFinish (120000) || tool.getExitCode() != 0)
        return {};

    juce::MemoryBlock encoded;
    output.getFile().loadFileAsData (encoded);
    return encoded;
}
} // namespace tembrel::test
