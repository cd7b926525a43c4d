/*
 * Turns a page document into a native project and installs it. Settings are read by the reading
 * rules, lanes are converted with their samples looked up in the bank, and scenes are only
 * validated. The whole project is clamped before it replaces the edited project in a single
 * assignment. A refusal thrown on the way becomes the error text and leaves the edited project,
 * the stored document and the pending document as they were. The queue rule decides whether an
 * armed scene switch carries over, whether the restart counter rises and whether the pending
 * document is cleared.
 */
#include "WebBridge.h"

#include "LanesFromWeb.h"
#include "WebDocumentKeys.h"
#include "WebDocumentReading.h"

#include <cmath>
#include <unordered_set>

namespace
{
using tembrel::refuse;

// A theme's position in this list is its theme number, in the same order as the list
// buildWebDocument writes from; an unknown name gives -1.
int themeIndex (const juce::String& name) noexcept
{
    static const char* const themes[] = {"clasico", "circo", "celestial", "candy"};
    for (int i = 0; i < 4; ++i)
        if (name == themes[i])
            return i;
    return -1;
}

bool isSceneIdCharacter (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// A scene id is 1 to 36 ASCII letters, digits, '_' or '-': "scene0" passes, while "" and "a b"
// fail.
bool isValidSceneId (const juce::String& id) noexcept
{
    const auto length = id.length();
    if (length < 1 || length > 36)
        return false;
    for (auto p = id.getCharPointer(); !p.isEmpty();)
        if (!isSceneIdCharacter (p.getAndAdvance()))
            return false;
    return true;
}

/** The listening effects: dry mode or lite mode silence them; depth widens the reverb and thins the dry. */
void readListeningLevels (const juce::var& document, tembrel::Project& project)
{
    const auto& k = tembrel::webKeys();
    const auto& native = document[k.native];

    // The native dry switch is read first; the mode's liteMode switch is consulted only when dry
    // is off.
    auto lite = tembrel::getSwitch (native, k.dry, false);
    if (!lite)
        lite = tembrel::getSwitch (document[k.mode], k.liteMode, false);

    if (lite)
    {
        project.reverbLevel = 0.0f;
        project.delayLevel = 0.0f;
        project.dryLevel = 1.0f;
        return;
    }

    // Depth and reverb are percentages clamped to 0..1; delay is not clamped here, but the level
    // computed from it below is bounded.
    const auto a = juce::jlimit (0.0, 1.0, tembrel::getNumber (native, k.depth, 0.0) / 100.0);
    const auto r = juce::jlimit (0.0, 1.0, tembrel::getNumber (native, k.reverb, 15.0) / 100.0);
    const auto d = tembrel::getNumber (native, k.delay, 0.0) / 100.0;

    // With depth 0 and the default reverb of 15, the reverb level is 0.65 * 0.6 * 0.15 = 0.0585
    // and dry stays 1.0. With depth 100 and reverb 100 it is 1.0 * 1.2 * 1.0 = 1.2, and dry drops
    // to 0.77.
    project.reverbLevel = (float) ((0.35 * a + 0.65) * (0.6 * a + 0.6) * r);
    // A delay of 50 gives 0.12 and 75 gives 0.18; anything above 75 is held at 0.18, so the curve
    // is continuous at the threshold, and negative delays give 0.
    project.delayLevel = (float) (d > 0.75 ? 0.18 : std::max (d, 0.0) * 0.24);
    project.dryLevel = (float) (1.0 - 0.23 * a);
}

/** Scenes are only validated: the scene switch takes its stamp from the stored document. */
void checkScenes (const juce::var& document, int stepCount)
{
    const auto& k = tembrel::webKeys();
    // A missing scenes member, or one that is not an array, skips the scene checks altogether.
    const auto* scenes = document[k.scenes].getArray();
    if (scenes == nullptr)
        return;

    // Between 1 and 50 scenes are accepted.
    if (scenes->isEmpty() || scenes->size() > 50)
        refuse (u8"Se requieren entre 1 y 50 escenas");

    std::unordered_set<juce::String> seenIds;

    for (const auto& scene : *scenes)
    {
        const auto id = tembrel::getText (scene, k.id);
        // Ids must also be unique within the document; a repeated id gets the same refusal as a
        // malformed one.
        if (!isValidSceneId (id) || !seenIds.insert (id).second)
            refuse (u8"Identificador de escena inválido");

        const auto* stamp = tembrel::findMember (scene, k.stamp);
        // A scene without a stamp, or with a null stamp, is an empty slot and passes.
        if (stamp == nullptr || stamp->isVoid())
            continue;

        const auto* stampLanes = (*stamp)[k.lanes].getArray();
        if (stampLanes == nullptr || stampLanes->isEmpty())
            refuse (u8"No se puede guardar una escena vacía");

        // The stamp's length defaults to the song's step count, and only 16 or 32 are accepted.
        const auto stampSteps = tembrel::getInt (*stamp, k.stepCount, stepCount);
        if (stampSteps != 16 && stampSteps != 32)
            refuse (u8"Longitud de escena inválida");

        // Scenes are validated, not stored: the checks alone, with the same refusals as parsing them.
        tembrel::checkWebLanes ((*stamp)[k.lanes], stampSteps);
    }
}
} // namespace

bool tembrel::WebBridge::applyWebProject (const juce::var& document, juce::String& error, bool keepQueue)
{
    // keepQueue true keeps an armed switch; false takes the restart rule, which drops the switch
    // and raises the restart counter.
    return installWebProject (document, error, keepQueue ? QueueRule::keep : QueueRule::restart);
}

bool tembrel::WebBridge::installWebProject (const juce::var& document, juce::String& error, QueueRule rule,
                                          DocumentUse use)
{
    // The state lock is held for the whole install, and the project lock is taken inside it, so
    // the two are always taken in that order here.
    const std::lock_guard<std::recursive_mutex> state (locks.state);
    const auto& k = tembrel::webKeys();

    try
    {
        if (!document.isObject())
            refuse (u8"Proyecto web inválido");

        // A missing stepCount counts as 16; any other length, such as 24, is refused.
        const auto stepCount = tembrel::getInt (document, k.stepCount, 16);
        if (stepCount != 16 && stepCount != 32)
            refuse (u8"Longitud inválida");

        // Several hundred kilobytes: never on the stack.
        auto project = std::make_unique<tembrel::Project>();

        // No range check is made here; the whole project goes through clampProject before it is
        // installed.
        project->bpm = tembrel::getNumber (document, k.bpm, 108.0);

        // An absent theme means "circo"; a null theme reads as the empty text, gives -1 and is
        // refused.
        project->theme = themeIndex (tembrel::getText (document, k.theme, "circo"));
        if (project->theme < 0)
            refuse (u8"Tema no reconocido");

        // Snap defaults to on; host sync defaults to on only when the bridge runs inside a plug-in
        // host.
        project->snap = tembrel::getSwitch (document[k.editor], k.magnetMode, true);
        project->hostSync = tembrel::getSwitch (document[k.native], k.hostSync, !standalone);
        readListeningLevels (document, *project);

        const std::lock_guard<std::mutex> lock (locks.project);
        // The lookup gives a lane the decoded sample of the bank entry with its asset id, or
        // nullptr when no entry has that id.
        const tembrel::SampleLookup lookup = [this] (const juce::String& id) { return findBankSample (id); };

        tembrel::lanesFromWeb (document[k.lanes], stepCount, project->lanes, lookup);
        if (tembrel::getSwitch (document[k.mode], k.midiOnly, false))
            tembrel::makeLanesMidiOnly (project->lanes);

        // A bad scene refuses the whole document, even though scenes are never installed from it.
        checkScenes (document, stepCount);

        auto& edited = edits.project();
        // Under the keep rule, an armed switch moves over to the new project with its grid point,
        // its queue id and scene slot 0.
        if (rule == QueueRule::keep && edited.pendingArmed)
        {
            project->pendingArmed = true;
            project->pendingPpq = edited.pendingPpq;
            project->pendingQueueId = edited.pendingQueueId;
            project->sceneSlots[0] = edited.sceneSlots[0];
        }

        tembrel::clampProject (*project);
        // The restart counter rises by one only under the restart rule; the revision rises on
        // every install, e.g. revision 7 becomes 8.
        project->restartCounter = edited.restartCounter + (rule == QueueRule::restart ? 1 : 0);
        project->revision = edited.revision + 1;

        // Nothing below can fail: the document is installed whole.
        edited = *project;
        // A copy of the largest song costs tens of milliseconds: documents handed over are kept as they are.
        storedWebProject = use == DocumentUse::adopt ? document : document.clone();
        // The keep rule leaves a waiting scene document in place for applyPendingWebProject; the
        // other rules clear it, since they drop the armed switch.
        if (rule != QueueRule::keep)
            pendingWebProject = juce::var();

        // Trim is in decibels, clamped to -24..12 and stored as a linear gain: 0 dB gives 1.0, -20
        // dB gives 0.1 and 12 dB about 3.98.
        const auto trim = juce::jlimit (-24.0, 12.0, tembrel::getNumber (document[k.mastering], k.trim, 0.0));
        engine.trimGain.exchange ((float) std::pow (10.0, trim / 20.0));

        edits.publish();
        return true;
    }
    catch (const std::exception& e)
    {
        // Only std::exception refusals are caught here; returning false tells the caller that
        // nothing was installed.
        error = tembrel::refusalText (e);
        return false;
    }
}

// A linear search over every bank entry, listed or not, in which the first match wins; the entry's
// decoded sample may itself be null.
const tembrel::Sample* tembrel::WebBridge::findBankSample (const juce::String& assetId) const
{
    for (const auto& entry : sampleBank)
        if (entry.assetId == assetId)
            return entry.decodedSample;
    return nullptr;
}
