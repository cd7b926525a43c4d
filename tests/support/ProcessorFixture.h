#pragma once

#include "engine/TembrelProcessor.h"

#include <memory>

namespace tembrel::test
{
/** A processor created the way JUCE's standalone wrapper creates it. */
inline std::unique_ptr<TembrelProcessor> makeStandaloneProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<TembrelProcessor> processor (static_cast<TembrelProcessor*> (createPluginFilter()));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

/** A processor as a plug-in host (not the standalone wrapper) creates it. */
inline std::unique_ptr<TembrelProcessor> makeHostedProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    std::unique_ptr<TembrelProcessor> processor (static_cast<TembrelProcessor*> (createPluginFilter()));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}
} // namespace tembrel::test

/** Reaches the processor's private members in tests. */
struct TembrelProcessorTestAccess
{
    static auto& publication (TembrelProcessor& p) { return p.publication; }
    static auto& editedProject (TembrelProcessor& p) { return p.editedProject; }
    static auto& audioProject (TembrelProcessor& p) { return p.audioProject; }
    static auto& nextProject (TembrelProcessor& p) { return p.nextProject; }
    static auto& rack (TembrelProcessor& p) { return p.rack; }
    static auto& sampleStore (TembrelProcessor& p) { return p.sampleStore; }
    static auto& sampleStoreBytes (TembrelProcessor& p) { return p.sampleStoreBytes; }
    static auto& instrumentSamples (TembrelProcessor& p) { return p.instrumentSamples; }
    static auto& samplePaths (TembrelProcessor& p) { return p.samplePaths; }
    static auto& pendingNoteOffs (TembrelProcessor& p) { return p.pendingNoteOffs; }
    static auto& previewLaneRequest (TembrelProcessor& p) { return p.previewLaneRequest; }
    static auto& previewSample (TembrelProcessor& p) { return p.previewSample; }
    static auto& previewVelocity (TembrelProcessor& p) { return p.previewVelocity; }
    static auto& previewArticulation (TembrelProcessor& p) { return p.previewArticulation; }
    static auto& stopPreviewRequest (TembrelProcessor& p) { return p.stopPreviewRequest; }
    static auto& storedWebProject (TembrelProcessor& p) { return p.storedWebProject; }
    static auto& pendingWebProject (TembrelProcessor& p) { return p.pendingWebProject; }
    static auto& sampleBank (TembrelProcessor& p) { return p.sampleBank; }
    static auto& bankCharacterTotal (TembrelProcessor& p) { return p.bankCharacterTotal; }
    static auto& queueCounter (TembrelProcessor& p) { return p.queueCounter; }
    static auto& sampleClock (TembrelProcessor& p) { return p.sampleClock; }
    static auto& midiOut (TembrelProcessor& p) { return p.midiOut; }
};
