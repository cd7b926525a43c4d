/*
 * Checks the page document the bridge hands out. Before any apply it is built from the native
 * project; after an apply it is the stored page document. The tests cover the default groove's
 * exact member order and values, and how enabled lane slots and used scene slots become lanes and
 * stamps. They also cover a verbatim round trip with copy semantics, and that applying the built
 * document back reproduces the native lanes.
 */
#include "WebDocumentFixtures.h"

using namespace tembrel::test;

TEST (WebProjectBuild, FreshProcessorAnswersWithTheBuiltDefaultGroove)
{
    auto processor = makeStandaloneProcessor();
    // No document has been applied yet, so this reply is built from the native project.
    const auto doc = processor->bridge.getWebProject();

    // Member order is compared as one joined string, so adding or reordering a member in the
    // builder breaks this check.
    EXPECT_EQ (memberNames (doc).joinIntoString (","),
               "app,version,language,theme,bpm,stepCount,lanes,scenes,currentSceneId,songName,editor,native");
    EXPECT_EQ (doc["app"].toString(), "Cadro Tembrel Lab");
    EXPECT_EQ (doc["version"].toString(), "0.5.0");
    EXPECT_EQ (doc["theme"].toString(), "clasico");
    EXPECT_EQ ((double) doc["bpm"], 108.0);
    EXPECT_EQ ((int) doc["stepCount"], 32);
    EXPECT_EQ (doc["currentSceneId"].toString(), "scene0");
    EXPECT_EQ (doc["songName"].toString(), "Cadro Tembrel");
    EXPECT_EQ (toJson (doc["editor"]), "{\"magnetMode\": true}");
    EXPECT_EQ (toJson (doc["native"]),
               "{\"hostSync\": true, \"reverb\": 15, \"delay\": 0, \"depth\": 0, \"dry\": false}");

    const auto* lanes = doc["lanes"].getArray();
    ASSERT_NE (lanes, nullptr);
    // One lane per enabled slot of the default groove.
    ASSERT_EQ (lanes->size(), 20);
    const auto& snare = lanes->getReference (0);
    EXPECT_EQ (memberNames (snare).joinIntoString (","),
               "id,inst,genre,nativeLength,volume,pan,mute,solo,route,midiChannel,midiNote,artNoteMap,gate,sendRev,"
               "sendDelay,events,eq,comp");
    EXPECT_EQ (snare["genre"].toString(), utf8 (u8"Pop · Radio"));
    EXPECT_EQ (snare["inst"].toString(), "snare");
    EXPECT_EQ ((int) snare["midiNote"], 38); // -1 natively: the instrument's note
    EXPECT_EQ (snare["route"].toString(), "both");
    EXPECT_EQ ((double) snare["volume"], (double) (0.7f * 100.0f)); // single-precision product, widened
    // events has 32 entries, matching stepCount.
    EXPECT_EQ (snare["events"].getArray()->size(), 32);
    // Each event carries all four members, and offset is written as a decimal.
    EXPECT_EQ (toJson (snare["events"][4]), "{\"on\": true, \"vel\": 99, \"offset\": 0.0, \"art\": 0}");
    EXPECT_EQ (memberNames (snare["eq"]).joinIntoString (","), "enabled,low,mid,midFreq,high");
    EXPECT_EQ (memberNames (snare["comp"]).joinIntoString (","), "enabled,threshold,ratio,attack,release,makeup");
    EXPECT_EQ ((int) lanes->getReference (19)["id"], 20);
    EXPECT_EQ (lanes->getReference (19)["inst"].toString(), "djembe");

    const auto* scenes = doc["scenes"].getArray();
    ASSERT_NE (scenes, nullptr);
    // Eight scenes with ids scene0 to scene7 and names Escena 1 to 8. None has a stamp in the
    // default project.
    ASSERT_EQ (scenes->size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (toJson (scenes->getReference (i)), "{\"id\": \"scene" + juce::String (i) +
                                                          "\", \"name\": \"Escena " + juce::String (i + 1) +
                                                          "\", \"stamp\": null}");
}

TEST (WebProjectBuild, LanesAreNamedBySlotAndScenesByUse)
{
    auto processor = makeStandaloneProcessor();
    {
        // Only slots 2 and 7 are left enabled, to show that lane ids come from slot positions.
        auto& p = processor->edits.project();
        for (auto& lane : p.lanes)
            lane.enabled = false;
        // Slot 2 is reset to a default lane and given uid 40, yet the built id is 3, its slot plus
        // one.
        p.lanes[2] = tembrel::Lane{};
        p.lanes[2].enabled = true;
        p.lanes[2].uid = 40;
        // A native length of 12 is reported as nativeLength, while events still has 32 entries.
        p.lanes[2].length = 12;
        p.lanes[2].instrument = 0;
        p.lanes[7].enabled = true;
        p.lanes[7].instrument = 5;
        // With both route flags false, the built route is expected to be "midi".
        p.lanes[7].routeInternal = false;
        p.lanes[7].routeMidi = false;
        p.lanes[7].midiNote = 50;
        p.sceneSlots[1].used = true; // used, but every lane disabled: no stamp
        p.sceneSlots[3].used = true;
        p.sceneSlots[3].lanes[0].enabled = true;
        // Scene slot 3 has one enabled lane, so it gets a stamp.
        p.sceneSlots[3].lanes[0].instrument = 6;
        p.scene = 3;
        p.theme = 2;
    }
    const auto doc = processor->bridge.getWebProject();
    const auto* lanes = doc["lanes"].getArray();
    ASSERT_EQ (lanes->size(), 2);
    EXPECT_EQ ((int) lanes->getReference (0)["id"], 3);
    EXPECT_EQ ((int) lanes->getReference (0)["nativeLength"], 12);
    EXPECT_EQ (lanes->getReference (0)["events"].getArray()->size(), 32);
    EXPECT_EQ ((int) lanes->getReference (1)["id"], 8);
    EXPECT_EQ (lanes->getReference (1)["route"].toString(), "midi");
    EXPECT_EQ ((int) lanes->getReference (1)["midiNote"], 50);

    // A used slot with no enabled lane gives a void stamp, which toJson writes as null.
    EXPECT_TRUE (doc["scenes"][1]["stamp"].isVoid());
    const auto stamp = doc["scenes"][3]["stamp"];
    // A stamp holds only stepCount and lanes, and takes the song's 32 steps.
    EXPECT_EQ (memberNames (stamp).joinIntoString (","), "stepCount,lanes");
    EXPECT_EQ ((int) stamp["stepCount"], 32);
    // Native instrument 6 is expected to be named "clave".
    EXPECT_EQ (stamp["lanes"][0]["inst"].toString(), "clave");
    EXPECT_EQ (doc["currentSceneId"].toString(), "scene3");
    // currentSceneId follows p.scene, and theme 2 is expected to be named "celestial".
    EXPECT_EQ (doc["theme"].toString(), "celestial");
}

TEST (WebProjectBuild, PageDocumentComesBackMemberForMember)
{
    // Out-of-range numbers, members the engine never reads, and odd member order all survive.
    const auto sent = parseJson (
        "{\"app\": \"Cadro Tembrel Lab\", \"version\": \"0.5.0\", \"language\": \"ja\", \"theme\": \"candy\", "
        "\"editor\": {\"magnetMode\": false}, \"mastering\": {\"profile\": \"custom\", \"trim\": 40, \"customTarget\": "
        "-9.5}, "
        "\"songName\": \"Mi canci\\u00f3n\", \"bpm\": 999.25, \"stepCount\": 16, \"lanes\": [" +
        laneJson (12, "guira", 16,
                  "\"volume\": 180, \"sampleName\": \"x\", \"midiOut\": \"host\", \"extra\": [1, {\"a\": null}]") +
        "], \"scenes\": [{\"id\": \"coro\", \"name\": \"Coro\", \"stamp\": null}], \"currentSceneId\": \"coro\", "
        "\"mode\": {\"midiOnly\": false, \"liteMode\": false}, \"live\": {\"sceneQuant\": \"two\", \"pedalMap\": "
        "{\"next\": null}}, "
        "\"native\": {\"hostSync\": false, \"dry\": false, \"reverb\": 15, \"delay\": 0, \"depth\": 20}, \"unknown\": "
        "1e-7}");

    auto processor = makeStandaloneProcessor();
    ASSERT_EQ (applyError (*processor, sent), "");
    auto back = processor->bridge.getWebProject();
    // The stored document comes back unchanged. Comparing JSON text checks member order, unknown
    // members and out-of-range values all at once.
    EXPECT_EQ (toJson (back), toJson (sent));

    // The reply is a copy: changing it leaves the engine's document alone, and so does changing what was sent.
    back.getDynamicObject()->setProperty ("bpm", 1);
    back["lanes"][0].getDynamicObject()->setProperty ("inst", "kick");
    sent.getDynamicObject()->setProperty ("songName", "otra");
    EXPECT_EQ ((double) processor->bridge.getWebProject()["bpm"], 999.25);
    EXPECT_EQ (processor->bridge.getWebProject()["lanes"][0]["inst"].toString(), "guira");
    EXPECT_EQ (processor->bridge.getWebProject()["songName"].toString(), utf8 (u8"Mi canción"));
}

TEST (WebProjectBuild, BuiltDocumentAppliedBackKeepsTheGroove)
{
    // What the page does on its first start: install the built document and send it back.
    auto processor = makeStandaloneProcessor();
    // Taken before the apply, so comparisons are against the groove as it was built.
    const auto snapshot = processor->edits.snapshot();
    const auto& original = *snapshot;
    ASSERT_EQ (applyError (*processor, processor->bridge.getWebProject()), "");
    const auto& p = processor->edits.project();
    for (int i = 0; i < tembrel::numLanes; ++i)
    {
        const auto& a = original.lanes[i];
        const auto& b = p.lanes[i];
        ASSERT_EQ (a.enabled, b.enabled) << i;
        if (!a.enabled)
            continue;
        // The built id is the slot plus one, and it is installed back as uid.
        EXPECT_EQ (b.uid, i + 1);
        EXPECT_EQ (a.instrument, b.instrument);
        EXPECT_EQ (a.length, b.length);
        // Gain is compared exactly, so the volume written by the builder must convert back to the
        // same float.
        EXPECT_EQ (a.gain, b.gain) << i;
        EXPECT_EQ (a.channel, b.channel);
        EXPECT_EQ (a.routeInternal, b.routeInternal);
        EXPECT_EQ (a.routeMidi, b.routeMidi);
        EXPECT_EQ (a.artNoteMap, b.artNoteMap);
        // Notes are compared through laneNote, since the built document writes the instrument's
        // note where the native field is -1.
        EXPECT_EQ (laneNote (a, 1), laneNote (b, 1));
        // Every native step is compared, including steps past a lane's length.
        for (int s = 0; s < tembrel::numSteps; ++s)
        {
            EXPECT_EQ (a.steps[s].on, b.steps[s].on);
            EXPECT_EQ (a.steps[s].velocity, b.steps[s].velocity);
            EXPECT_EQ (a.steps[s].art, b.steps[s].art);
        }
    }
    EXPECT_EQ (p.bpm, original.bpm);
}
