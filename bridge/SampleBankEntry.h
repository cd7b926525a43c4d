#pragma once

#include "SampleFile.h"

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
    SampleFile file;                                // the audio file; its base64 text exactly as received
    const tembrel::Sample* decodedSample = nullptr; // owned by the sample store
    juce::String targetInst;
    bool listed = true;
};
