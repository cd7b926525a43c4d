/*
 * Dispatches the page's named commands to WebBridge verbs under the session's recursive state
 * lock. Before dispatching, it adopts any scene switch the audio thread has performed and refuses
 * commands stamped with an outdated epoch. The constructor only binds the shared locks, edits,
 * sample store and engine, and stores the standalone flag and host name. An unknown command name
 * ends in a thrown Refusal instead of a reply.
 */
#include "WebBridge.h"

#include "Refusal.h"

#include <utility>

namespace
{
using Verb = juce::var (*) (tembrel::WebBridge&, const juce::var&);
} // namespace

tembrel::WebBridge::WebBridge (SessionLocks& sessionLocks, ProjectEdits& projectEdits, SampleStore& sampleStore,
                               AudioEngine& audioEngine, bool isStandalone, juce::String host)
    : locks (sessionLocks), edits (projectEdits), samples (sampleStore), engine (audioEngine),
      standalone (isStandalone), hostName (std::move (host))
{
}

juce::var tembrel::WebBridge::nativeCommand (const juce::String& command, const juce::var& data, int64_t requestEpoch)
{
    // The mutex is recursive because applyPendingWebProject, called next, takes this same lock
    // again on this thread.
    const std::lock_guard<std::recursive_mutex> state (locks.state);

    // A scene switch the audio thread has performed is adopted first, so the staleness test below
    // already sees the epoch it raised.
    applyPendingWebProject();

    // "hello", "state" and any request with a negative epoch always run; otherwise a request made
    // at epoch 4 while the bridge is at 5 gets staleReply.
    if (command != "hello" && command != "state" && requestEpoch >= 0 && requestEpoch != epoch.load())
        return staleReply();

    // Built once; the lambdas capture nothing, so each converts to a plain Verb function pointer.
    static const std::pair<const char*, Verb> verbs[] = {
        {"context", [] (tembrel::WebBridge&, const juce::var&) { return juce::var (true); }},
        {"hello", [] (tembrel::WebBridge& p, const juce::var& d) { return p.helloVerb (d); }},
        {"project", [] (tembrel::WebBridge& p, const juce::var& d) { return p.projectVerb (d); }},
        {"transport", [] (tembrel::WebBridge& p, const juce::var& d) { return p.transportVerb (d); }},
        {"panic",
         [] (tembrel::WebBridge& p, const juce::var&)
         {
             // Only raises the engine's atomic flag and answers at once; nothing here waits for
             // the restart.
             p.engine.restartRequested.exchange (true);
             return juce::var (true);
         }},
        {"preview", [] (tembrel::WebBridge& p, const juce::var& d) { return p.previewVerb (d); }},
        {"bankPut", [] (tembrel::WebBridge& p, const juce::var& d) { return p.bankPutVerb (d); }},
        {"bankList", [] (tembrel::WebBridge& p, const juce::var& d) { return p.bankListVerb (d); }},
        {"bankGet", [] (tembrel::WebBridge& p, const juce::var& d) { return p.bankGetVerb (d); }},
        {"bankRemove", [] (tembrel::WebBridge& p, const juce::var& d) { return p.bankRemoveVerb (d); }},
        {"sample", [] (tembrel::WebBridge& p, const juce::var& d) { return p.sampleVerb (d); }},
        {"previewAsset", [] (tembrel::WebBridge& p, const juce::var& d) { return p.previewAssetVerb (d); }},
        {"stopPreview",
         [] (tembrel::WebBridge& p, const juce::var&)
         {
             // As with panic: a flag for the engine, set without waiting.
             p.engine.stopPreviewRequest.exchange (true);
             return juce::var (true);
         }},
        {"queueScene", [] (tembrel::WebBridge& p, const juce::var& d) { return p.queueScene (d); }},
        {"cancelScene", [] (tembrel::WebBridge& p, const juce::var& d) { return p.cancelScene (d); }},
        {"midiDevices", [] (tembrel::WebBridge& p, const juce::var& d) { return p.midiDevicesVerb (d); }},
        {"state", [] (tembrel::WebBridge& p, const juce::var& d) { return p.stateVerb (d); }},
    };

    // Linear search by exact name; the first match runs.
    for (const auto& verb : verbs)
        if (command == verb.first)
            return verb.second (*this, data);

    // refuse throws, so nothing is returned after this.
    tembrel::refuse (juce::String::fromUTF8 (u8"Acción no reconocida: ") + command);
}
