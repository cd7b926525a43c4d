#include "../engine/TembrelProcessor.h"

#include "Refusal.h"

#include <utility>

namespace
{
using Verb = juce::var (*) (TembrelProcessor&, const juce::var&);
} // namespace

juce::var TembrelProcessor::nativeCommand (const juce::String& command, const juce::var& data, int64_t requestEpoch)
{
    const std::lock_guard<std::recursive_mutex> state (stateLock);

    // A scene switch the audio thread has performed is adopted first, so the staleness test below
    // already sees the epoch it raised.
    applyPendingWebProject();

    if (command != "hello" && command != "state" && requestEpoch >= 0 && requestEpoch != epoch.load())
        return staleReply();

    static const std::pair<const char*, Verb> verbs[] = {
        {"context", [] (TembrelProcessor&, const juce::var&) { return juce::var (true); }},
        {"hello", [] (TembrelProcessor& p, const juce::var& d) { return p.helloVerb (d); }},
        {"project", [] (TembrelProcessor& p, const juce::var& d) { return p.projectVerb (d); }},
        {"transport", [] (TembrelProcessor& p, const juce::var& d) { return p.transportVerb (d); }},
        {"panic",
         [] (TembrelProcessor& p, const juce::var&)
         {
             p.restartRequested.exchange (true);
             return juce::var (true);
         }},
        {"preview", [] (TembrelProcessor& p, const juce::var& d) { return p.previewVerb (d); }},
        {"bankPut", [] (TembrelProcessor& p, const juce::var& d) { return p.bankPutVerb (d); }},
        {"bankList", [] (TembrelProcessor& p, const juce::var& d) { return p.bankListVerb (d); }},
        {"bankGet", [] (TembrelProcessor& p, const juce::var& d) { return p.bankGetVerb (d); }},
        {"bankRemove", [] (TembrelProcessor& p, const juce::var& d) { return p.bankRemoveVerb (d); }},
        {"sample", [] (TembrelProcessor& p, const juce::var& d) { return p.sampleVerb (d); }},
        {"previewAsset", [] (TembrelProcessor& p, const juce::var& d) { return p.previewAssetVerb (d); }},
        {"stopPreview",
         [] (TembrelProcessor& p, const juce::var&)
         {
             p.stopPreviewRequest.exchange (true);
             return juce::var (true);
         }},
        {"queueScene", [] (TembrelProcessor& p, const juce::var& d) { return p.queueScene (d); }},
        {"cancelScene", [] (TembrelProcessor& p, const juce::var& d) { return p.cancelScene (d); }},
        {"midiDevices", [] (TembrelProcessor& p, const juce::var& d) { return p.midiDevicesVerb (d); }},
        {"state", [] (TembrelProcessor& p, const juce::var& d) { return p.stateVerb (d); }},
    };

    for (const auto& verb : verbs)
        if (command == verb.first)
            return verb.second (*this, data);

    tembrel::refuse (juce::String::fromUTF8 (u8"Acción no reconocida: ") + command);
}
