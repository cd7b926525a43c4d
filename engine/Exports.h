#pragma once

#include "Project.h"
#include "Sample.h"

#include <juce_core/juce_core.h>

namespace tembrel
{
/** A standard MIDI file (type 1) of one cycle of the enabled lanes: a tempo track, then one track per lane.
    When the file cannot be written, `why` (when given) says why, as replaceFileWithBytes does. */
bool writeMidiFile (const Project& project, double bpm, const juce::File& file, juce::String* why = nullptr);

/** What a WAV export plays beside the song: the tempo, the output gain, the effects bypass and each
    instrument's sample (null for its synthesis). */
struct WavExportSettings
{
    double bpm = 120.0;
    float gain = 1.0f;
    bool bypass = false;
    const Sample* samples[numInstruments] {};
};

/** One cycle of the rack plus a four-second tail, rendered offline at 48 kHz into a 24-bit stereo WAV.
    False with a Spanish reason (or none) when the file stays as it was. */
bool renderWavFile (const Project& project, const WavExportSettings& settings, const juce::File& file,
                    juce::String& error);

} // namespace tembrel
