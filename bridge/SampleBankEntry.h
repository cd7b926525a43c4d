#pragma once

#include <juce_core/juce_core.h>

namespace tembrel
{
struct Sample;
}

/** An imported sample as the page knows it. */
struct SampleBankEntry
{
    juce::String assetId;
    juce::String name;
    juce::String base64;                            // the audio file, exactly as received
    const tembrel::Sample* decodedSample = nullptr; // owned by the sample store
    juce::String targetInst;
    bool listed = true;
};
