#pragma once

#include "plugin/TembrelProcessor.h"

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

/** The inner state of the parts, for tests that must set up or see what no operation shows. */
namespace tembrel
{
struct AudioEngineTestAccess
{
    static auto& audioProject (AudioEngine& e) { return e.audioProject; }
    static auto& nextProject (AudioEngine& e) { return e.nextProject; }
    static auto& rack (AudioEngine& e) { return e.rack; }
    static auto& pendingNoteOffs (AudioEngine& e) { return e.pendingNoteOffs; }
    static auto& sampleClock (AudioEngine& e) { return e.sampleClock; }
    static auto& midiOut (AudioEngine& e) { return e.midiOut; }
};

struct SampleStoreTestAccess
{
    static auto& sampleStore (SampleStore& s) { return s.store; }
    static auto& sampleStoreBytes (SampleStore& s) { return s.storeBytes; }
};

struct WebBridgeTestAccess
{
    static auto& storedWebProject (WebBridge& b) { return b.storedWebProject; }
    static auto& pendingWebProject (WebBridge& b) { return b.pendingWebProject; }
    static auto& sampleBank (WebBridge& b) { return b.sampleBank; }
    static auto& bankCharacterTotal (WebBridge& b) { return b.bankCharacterTotal; }
};
} // namespace tembrel

using tembrel::AudioEngineTestAccess;
using tembrel::SampleStoreTestAccess;
using tembrel::WebBridgeTestAccess;
