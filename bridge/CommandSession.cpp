#include "WebBridge.h"

#include "JsonObjects.h"
#include "Refusal.h"
#include "WebDocumentKeys.h"
#include "WebDocumentReading.h"

// Verbs about the session as a whole: greeting, polling, the song, the transport and MIDI outputs.

juce::var tembrel::WebBridge::staleReply()
{
    const auto& k = tembrel::webKeys();
    return tembrel::makeObject (
        {{k.stale, true}, {k.project, sharedWebProject()}, {k.epoch, (juce::int64) epoch.load()}});
}

juce::var tembrel::WebBridge::helloVerb (const juce::var&)
{
    const auto& k = tembrel::webKeys();
    auto project = sharedWebProject();
    return tembrel::makeObject ({{k.project, std::move (project)},
                                 {k.hostSync, edits.hostSync()},
                                 {k.standalone, standalone},
                                 {k.protocol, 2},
                                 {k.epoch, (juce::int64) epoch.load()},
                                 {k.host, hostName}});
}

juce::var tembrel::WebBridge::projectVerb (const juce::var& data)
{
    juce::String error;
    if (!installWebProject (data, error, QueueRule::keep, DocumentUse::adopt))
        tembrel::refuse (error);
    return true;
}

juce::var tembrel::WebBridge::transportVerb (const juce::var& data)
{
    const auto& k = tembrel::webKeys();
    const auto play = tembrel::getSwitch (data, k.playing, false);
    const auto hostSync = edits.hostSync();

    engine.holdUntilStop.exchange (!play);
    engine.internalPlaying.exchange (play);

    if (!play)
    {
        const std::lock_guard<std::mutex> lock (locks.project);
        disarmSceneQueue();
    }

    // The count of audio blocks run so far lets the page tell whether any block follows the request.
    return tembrel::makeObject ({{k.playing, engine.audioPlaying.load()},
                                 {k.awaitingHost, play && hostSync && !standalone},
                                 {k.blocks, (juce::int64) engine.blocksRun.load()}});
}

juce::var tembrel::WebBridge::midiDevicesVerb (const juce::var&)
{
    const auto& k = tembrel::webKeys();
    juce::Array<juce::var> outputs;
    if (!standalone)
        outputs.add (tembrel::makeObject (
            {{k.id, "host"}, {k.name, juce::String::fromUTF8 (u8"Salida MIDI del plugin → DAW")}}));

    return tembrel::makeObject ({{k.outputs, std::move (outputs)}, {k.physicalPorts, false}});
}

// A page that already holds the song of the engine's current epoch and queue switch may say so
// ({"known": {"epoch": e, "queueApplied": q}}); the reply then leaves the song out, which keeps the 10-per-second
// position reply a few dozen bytes long instead of the whole document. Without "known", or when either value
// differs, the reply carries the song as always.
static bool pageHoldsSong (const juce::var& data, juce::int64 epoch, juce::int64 queueApplied)
{
    const auto& k = tembrel::webKeys();
    const auto* known = data.getProperty (k.known, {}).getDynamicObject();
    if (known == nullptr)
        return false;
    const auto& e = known->getProperty (k.epoch);
    const auto& q = known->getProperty (k.queueApplied);
    return (e.isInt() || e.isInt64() || e.isDouble()) && (q.isInt() || q.isInt64() || q.isDouble())
           && (double) e == (double) epoch && (double) q == (double) queueApplied;
}

juce::var tembrel::WebBridge::stateVerb (const juce::var& data)
{
    const auto& k = tembrel::webKeys();
    // Each value is read on its own; they may come from two consecutive audio blocks. The peak is the largest
    // since the last "state", taken and cleared in one exchange so that no block's peak is missed.
    const auto songEpoch = (juce::int64) epoch.load();
    // The tempo the song runs at, also while no block runs (a block publishes its tempo only once it runs).
    double tempo = 0.0;
    {
        const std::lock_guard<std::mutex> lock (locks.project);
        tempo = engine.exportTempo (edits.project());
    }
    const auto applied = (juce::int64) engine.appliedQueueId.load();
    auto reply = tembrel::makeObject ({{k.epoch, songEpoch},
                                       {k.playing, engine.audioPlaying.load()},
                                       {k.step, (int) engine.currentStep.load()},
                                       {k.ppq, engine.currentPpq.load()},
                                       {k.bpm, tempo},
                                       {k.peak, (double) engine.outputPeak.exchange (0.0f)},
                                       {k.queueApplied, applied},
                                       {k.blocks, (juce::int64) engine.blocksRun.load()}});
    if (!pageHoldsSong (data, songEpoch, applied))
        reply.getDynamicObject()->setProperty (k.project, sharedWebProject());
    // The newest message the program raised by itself, which the page shows once per serial.
    if (const auto notice = edits.notice(); notice.serial > 0)
        reply.getDynamicObject()->setProperty (
            k.notice, tembrel::makeObject ({{k.serial, (juce::int64) notice.serial}, {k.text, notice.text}}));
    return reply;
}
