#include "WebBridge.h"

#include "../engine/JsonText.h"
#include "JsonObjects.h"
#include "LanesFromWeb.h"
#include "WebDocumentKeys.h"
#include "WebDocumentReading.h"

#include <cmath>

// The quantised scene switch: the message side arms it, the audio thread performs it at the beat,
// and the next command (or the editor's timer) adopts the scene's rack into the song as the page last sent it.

namespace
{
struct Grid
{
    double length, origin;
};

/** The grid of a quantisation; "pattern" follows the current song's step count, not the scene's. */
Grid quantisationGrid (const juce::String& quant, int songSteps, double patternOrigin) noexcept
{
    if (quant == "two")
        return {8.0, 0.0};
    if (quant == "pattern")
        return {songSteps * 0.25, patternOrigin};
    return {4.0, 0.0};
}

/** The first grid point strictly after the position. */
double nextGridPoint (const Grid& grid, double position) noexcept
{
    return (std::floor ((std::max (grid.origin, position) - grid.origin) / grid.length) + 1.0) * grid.length +
           grid.origin;
}
} // namespace

void tembrel::WebBridge::disarmSceneQueue()
{
    auto& edited = edits.project();
    edited.pendingArmed = false;
    pendingWebProject = juce::var();
    edited.revision += 1;
    edits.publish();
}

juce::var tembrel::WebBridge::cancelScene (const juce::var&)
{
    const std::lock_guard<std::mutex> lock (locks.project);
    disarmSceneQueue();
    return true;
}

juce::var tembrel::WebBridge::queueScene (const juce::var& data)
{
    const auto& k = tembrel::webKeys();
    const std::lock_guard<std::recursive_mutex> state (locks.state);

    for (;;)
    {
        // A private copy: it becomes the song as it will stand after the switch.
        auto document = getWebProject();
        const auto songSteps = tembrel::getInt (document, k.stepCount, 16);
        const auto midiOnly = tembrel::getSwitch (document[k.mode], k.midiOnly, false);
        const auto sceneId = tembrel::getText (data, k.sceneId);

        juce::var stamp;
        if (const auto* scenes = document[k.scenes].getArray())
        {
            for (const auto& scene : *scenes)
            {
                if (tembrel::getText (scene, k.id) == sceneId)
                {
                    stamp = scene[k.stamp];
                    break;
                }
            }
        }
        if (!stamp.isObject())
            tembrel::refuse (u8"Escena sin guardar");

        // A stamp without its own step count has the song's, as the song's check read it.
        const auto stepCount = tembrel::getInt (stamp, k.stepCount, songSteps);
        if (auto* object = document.getDynamicObject())
        {
            const auto* stampSteps = tembrel::findMember (stamp, k.stepCount);
            object->setProperty (k.lanes, stamp[k.lanes].clone());
            object->setProperty (k.stepCount, stampSteps != nullptr ? *stampSteps : juce::var (songSteps));
            object->setProperty (k.currentSceneId, sceneId);
            if (object->getProperties().size() > tembrel::maxObjectMembers)
                tembrel::refuse (u8"Objeto JSON con demasiados miembros");
        }

        if (!engine.audioPlaying.load())
        {
            // Installed at once; an older switch still armed must not fire over it at the next start.
            juce::String error;
            if (!installWebProject (document, error, QueueRule::disarm, DocumentUse::adopt))
                tembrel::refuse (error);
            epoch.fetch_add (1);
            return tembrel::makeObject ({{k.project, document}, {k.epoch, (juce::int64) epoch.load()}});
        }

        auto scene = std::make_unique<tembrel::SceneSlot>();

        std::unique_lock<std::mutex> lock (locks.project);

        // The audio thread may have performed the armed switch since this command adopted pending
        // documents: re-arming now would drop that scene's document and fall back to the old lanes.
        // Adopt it, then queue against the song it installed.
        if (switchAwaitsAdoption())
        {
            lock.unlock();
            applyPendingWebProject();
            continue;
        }

        tembrel::lanesFromWeb (stamp[k.lanes], stepCount, scene->lanes,
                               [this] (const juce::String& id) { return findBankSample (id); });
        if (midiOnly)
            tembrel::makeLanesMidiOnly (scene->lanes);
        // The audio thread plays these lanes from the switch on, before the scene's document is
        // adopted and clamped: out-of-range values (a MIDI channel of 0) must never reach it.
        tembrel::clampLanes (scene->lanes);
        scene->used = true;
        auto& edited = edits.project();
        edited.sceneSlots[0] = *scene;

        const auto grid =
            quantisationGrid (tembrel::getText (data, k.quant, "bar"), songSteps, engine.originPpq.load());
        edited.pendingPpq = nextGridPoint (grid, engine.currentPpq.load());
        edited.pendingQueueId = ++queueCounter;
        edited.pendingArmed = true;
        edited.revision += 1;
        pendingWebProject = document;
        edits.publish();

        return tembrel::makeObject ({{k.queued, true}, {k.atPpq, edited.pendingPpq}});
    }
}

bool tembrel::WebBridge::switchAwaitsAdoption() const
{
    const auto applied = engine.appliedQueueId.load();
    const auto& edited = edits.project();
    return applied != 0 && edited.pendingArmed && applied == edited.pendingQueueId && !pendingWebProject.isVoid();
}

void tembrel::WebBridge::applyPendingWebProject()
{
    const std::lock_guard<std::recursive_mutex> state (locks.state);

    juce::var document;
    {
        const std::lock_guard<std::mutex> lock (locks.project);
        if (!switchAwaitsAdoption())
            return;
        // The rack that sounds now is the scene's; everything else is the song as the page last sent it,
        // since what it sent while the switch waited (sections, tempo, names, effects) was confirmed to the user.
        document = projectToWeb();
        if (auto* song = document.getDynamicObject())
        {
            const auto& k = tembrel::webKeys();
            for (const auto& member : {k.lanes, k.stepCount, k.currentSceneId})
                song->setProperty (member, pendingWebProject[member]);
            if (song->getProperties().size() > tembrel::maxObjectMembers)
                document = pendingWebProject;
        }
        // Disarmed without publishing: the audio thread has disarmed its own copy already.
        edits.project().pendingArmed = false;
        pendingWebProject = juce::var();
    }

    juce::String error;
    if (installWebProject (document, error, QueueRule::keep, DocumentUse::adopt))
    {
        epoch.fetch_add (1);
        return;
    }

    edits.setStatus (error);
}
