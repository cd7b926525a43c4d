/*
 * Goes the other way, from a native project to a page document. Each enabled lane of a block
 * becomes a lane object, and each scene slot becomes a scene with a stamp of its lanes. Fixed
 * values fill in whatever the native project does not hold. The bridge's accessors at the end
 * return the stored page document when there is one and otherwise build a fresh document from the
 * edited project, read under the project lock.
 */
#include "WebProjectBuild.h"

#include "WebBridge.h"
#include "JsonObjects.h"
#include "WebDocumentKeys.h"

namespace tembrel
{
namespace
{
    // A lane without the internal route is "midi" whatever its MIDI flag; an internal lane is
    // "both" when it also routes to MIDI and "internal" otherwise.
    const char* routeName (const Lane& lane) noexcept
    {
        if (!lane.routeInternal)
            return "midi";
        return lane.routeMidi ? "both" : "internal";
    }

    // The page reads these four as percentages: the stored float times 100, in single precision.
    juce::var percent (float value) { return (double) (value * 100.0f); }

    // Writes one lane as the page's object, with the slot + 1 as its id, so slot 0 becomes lane 1.
    // The EQ and the compressor are always written as enabled, and the genre is a fixed text.
    juce::var laneToWeb (const Lane& lane, int slot)
    {
        const auto& k = webKeys();

        juce::Array<juce::var> events;
        // Room for numSteps events is reserved up front, and one event is written for each entry
        // of lane.steps.
        events.ensureStorageAllocated (numSteps);
        for (const auto& step : lane.steps)
            events.add (makeObject (
                {{k.on, step.on}, {k.vel, step.velocity}, {k.offset, (double) step.offset}, {k.art, step.art}}));

        // An instrument number out of range is clamped to the table's first or last entry, so the
        // index never passes the table's ends.
        const auto& info = instrumentTable[juce::jlimit (0, numInstruments - 1, (int) lane.instrument)];

        // A negative MIDI note stands for the instrument's default note, which is written in its
        // place.
        return makeObject ({{k.id, slot + 1},
                            {k.inst, info.id},
                            {k.genre, juce::String::fromUTF8 (u8"Pop · Radio")},
                            {k.nativeLength, lane.length},
                            {k.volume, percent (lane.gain)},
                            {k.pan, percent (lane.pan)},
                            {k.mute, lane.mute},
                            {k.solo, lane.solo},
                            {k.route, routeName (lane)},
                            {k.midiChannel, lane.channel},
                            {k.midiNote, lane.midiNote < 0 ? info.defaultNote : lane.midiNote},
                            {k.artNoteMap, lane.artNoteMap},
                            {k.gate, (double) lane.gate},
                            {k.sendRev, percent (lane.reverb)},
                            {k.sendDelay, percent (lane.delay)},
                            {k.events, std::move (events)},
                            {k.eq, makeObject ({{k.enabled, true},
                                                {k.low, (double) lane.low},
                                                {k.mid, (double) lane.mid},
                                                {k.midFreq, (double) lane.midHz},
                                                {k.high, (double) lane.high}})},
                            {k.comp, makeObject ({{k.enabled, true},
                                                  {k.threshold, (double) lane.threshold},
                                                  {k.ratio, (double) lane.ratio},
                                                  {k.attack, (double) lane.attack},
                                                  {k.release, (double) lane.release},
                                                  {k.makeup, (double) lane.makeup}})}});
    }
} // namespace

// Disabled lanes are left out, so ids can have gaps: enabled slots 0 and 3 give ids 1 and 4.
juce::Array<juce::var> lanesToWeb (const Lane* block)
{
    juce::Array<juce::var> lanes;
    for (int slot = 0; slot < numLanes; ++slot)
        if (block[slot].enabled)
            lanes.add (laneToWeb (block[slot], slot));
    return lanes;
}

juce::var buildWebDocument (const Project& project)
{
    // This list is in the same order as themeIndex's; an out-of-range theme number is clamped onto
    // it.
    static const char* const themes[] = {"clasico", "circo", "celestial", "candy"};
    const auto& k = webKeys();

    juce::Array<juce::var> scenes;
    // Every scene slot yields a scene, used or not, with ids numbered from 0 and names from 1, so
    // slot 2 becomes "scene2", "Escena 3".
    for (int i = 0; i < numSceneSlots; ++i)
    {
        const auto& slot = project.sceneSlots[i];
        juce::var stamp;
        // An unused slot, or a used one with no enabled lanes, keeps a void stamp, which
        // checkScenes passes over as empty when the document is read back.
        if (slot.used)
        {
            auto lanes = lanesToWeb (slot.lanes);
            if (!lanes.isEmpty())
                stamp = makeObject ({{k.stepCount, 32}, {k.lanes, std::move (lanes)}});
        }
        scenes.add (makeObject (
            {{k.id, "scene" + juce::String (i)}, {k.name, "Escena " + juce::String (i + 1)}, {k.stamp, stamp}}));
    }

    // The listening values written (reverb 15, delay 0, depth 0, dry off) match
    // readListeningLevels' defaults, so reading the document back gives the same levels as an
    // absent native member would.
    return makeObject (
        {{k.app, "Cadro Tembrel Lab"},
         {k.version, "0.5.0"},
         {k.language, "es"},
         {k.theme, themes[juce::jlimit (0, 3, (int) project.theme)]},
         {k.bpm, project.bpm},
         {k.stepCount, 32},
         {k.lanes, lanesToWeb (project.lanes)},
         {k.scenes, std::move (scenes)},
         {k.currentSceneId, "scene" + juce::String (project.scene)},
         {k.songName, "Cadro Tembrel"},
         {k.editor, makeObject ({{k.magnetMode, project.snap}})},
         {k.native,
          makeObject ({{k.hostSync, project.hostSync}, {k.reverb, 15}, {k.delay, 0}, {k.depth, 0}, {k.dry, false}})}});
}

} // namespace tembrel

// Called with the project lock already held; it returns a deep copy of the stored document, or a
// newly built document, which no one else holds.
juce::var tembrel::WebBridge::projectToWeb()
{
    if (!storedWebProject.isVoid())
        return storedWebProject.clone();
    return tembrel::buildWebDocument (edits.project());
}

juce::var tembrel::WebBridge::sharedWebProject()
{
    // The stored document is only ever replaced whole, never changed in place, so a reply may hold it.
    const std::lock_guard<std::mutex> lock (locks.project);
    if (!storedWebProject.isVoid())
        return storedWebProject;
    // Without a stored document, each call builds a new document from the edited project.
    return tembrel::buildWebDocument (edits.project());
}

juce::var tembrel::WebBridge::getWebProject()
{
    const std::lock_guard<std::mutex> lock (locks.project);
    return projectToWeb();
}

juce::String tembrel::WebBridge::songName()
{
    // This takes the project lock through sharedWebProject, so it must not be called with that
    // lock already held. An absent songName member gives the empty text.
    return sharedWebProject().getProperty (tembrel::webKeys().songName, {}).toString();
}
