/*
 * Checks the Project model's defaults, the repairs clampProject makes, and the lookups from
 * instruments and articulations to MIDI notes. Each repair test sets bad values on a fresh
 * project, runs clampProject and compares fields: finite values out of range go to the nearest
 * bound, and NaN or infinity is replaced by a fixed value. Lane repairs are checked on both the
 * live lanes and a scene slot's lanes. laneNote, articulationForNote and findInstrument are
 * checked against instrumentTable entries by index.
 */
#include "engine/Project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace tembrel;

namespace
{
// Non-finite values fed into the float lane fields.
constexpr float nanF = std::numeric_limits<float>::quiet_NaN ();
constexpr float infF = std::numeric_limits<float>::infinity ();

// Each call gives a project with default values, so cases never share one.
std::unique_ptr<Project> newProject () { return std::make_unique<Project> (); }
} // namespace

TEST (ProjectModel, DefaultsMatchTheModel)
{
    auto p = newProject ();
    EXPECT_EQ (p->modelVersion, 1);
    EXPECT_EQ (p->bpm, 108.0);
    EXPECT_EQ (p->theme, 0);
    EXPECT_TRUE (p->hostSync);
    EXPECT_TRUE (p->snap);
    EXPECT_FALSE (p->pendingArmed);
    // The reverb, delay and dry levels and the three bus gains all start at unity.
    for (float level : {p->reverbLevel, p->delayLevel, p->dryLevel, p->busGains[0], p->busGains[1], p->busGains[2]})
        EXPECT_EQ (level, 1.0f);

    // Takes a reference to a numLanes array so one set of expectations covers both p->lanes and
    // each scene slot's lanes.
    auto checkLanes = [] (const Lane (&lanes)[numLanes])
    {
        for (const auto& lane : lanes)
        {
            EXPECT_FALSE (lane.enabled);
            EXPECT_EQ (lane.uid, 0);
            EXPECT_EQ (lane.length, 32);
            EXPECT_EQ (lane.channel, 10);
            EXPECT_EQ (lane.gain, 0.7f);
            EXPECT_EQ (lane.midHz, 800.0f);
            EXPECT_EQ (lane.midiNote, -1);
            EXPECT_EQ (lane.gate, 50.0f);
            EXPECT_TRUE (lane.routeInternal && lane.routeMidi && lane.artNoteMap);
            EXPECT_EQ (lane.laneSample, nullptr);
            for (const auto& step : lane.steps)
            {
                EXPECT_FALSE (step.on);
                EXPECT_EQ (step.velocity, 90);
                EXPECT_EQ (step.offset, 0.0f);
                EXPECT_EQ (step.art, 0);
            }
        }
    };
    checkLanes (p->lanes);
    // Every scene slot also starts unused with default lanes.
    for (const auto& slot : p->sceneSlots)
    {
        EXPECT_FALSE (slot.used);
        checkLanes (slot.lanes);
    }
}

TEST (ProjectModel, ProjectBpmThemeAndSceneAreRepaired)
{
    struct Case
    {
        double bpm;
        int theme, scene;
        double bpmOut;
        int themeOut, sceneOut;
    };
    // NaN and infinite BPM fall back to 108; finite BPM is clamped to 30 to 300, so 20 gives 30
    // and 400 gives 300. Theme is clamped to 0 to 3 and scene to 0 to 7, so -1 gives 0, 4 gives 3
    // and 9 gives 7.
    const Case cases[] = {
        {std::nan (""), 0, 0, 108.0, 0, 0},
        {std::numeric_limits<double>::infinity (), -1, 9, 108.0, 0, 7},
        {-std::numeric_limits<double>::infinity (), 4, -2, 108.0, 3, 0},
        {20.0, 2, 3, 30.0, 2, 3},
        {400.0, 1, 7, 300.0, 1, 7},
    };
    for (const auto& c : cases)
    {
        auto p = newProject ();
        p->bpm = c.bpm;
        p->theme = c.theme;
        p->scene = c.scene;
        // modelVersion is forced back to 1 whatever it holds, while revision keeps the value set
        // here.
        p->modelVersion = 5;
        p->revision = 41;
        clampProject (*p);
        EXPECT_EQ (p->bpm, c.bpmOut);
        EXPECT_EQ (p->theme, c.themeOut);
        EXPECT_EQ (p->scene, c.sceneOut);
        EXPECT_EQ (p->modelVersion, 1);
        EXPECT_EQ (p->revision, 41);
    }
}

TEST (ProjectModel, EveryLaneFieldIsRepairedInLanesAndSceneSlots)
{
    struct Case
    {
        const char* name;
        std::function<void (Lane&)> set;
        std::function<bool (const Lane&)> expect;
    };
    // Each case damages one field and names the value the repair must give: out-of-range values go
    // to the nearest bound, so gain 3 gives 2 and release 600 gives 500, while NaN and infinity
    // give a fixed value such as gain's default 0.7. The last case sets only fields with no repair
    // rule, including a negative uid, and checks they come back unchanged.
    const Case cases[] = {
        {"gain nan", [] (Lane& l) { l.gain = nanF; }, [] (const Lane& l) { return l.gain == 0.7f; }},
        {"gain high", [] (Lane& l) { l.gain = 3; }, [] (const Lane& l) { return l.gain == 2.0f; }},
        {"gain low", [] (Lane& l) { l.gain = -1; }, [] (const Lane& l) { return l.gain == 0.0f; }},
        {"threshold inf", [] (Lane& l) { l.threshold = infF; }, [] (const Lane& l) { return l.threshold == -12.0f; }},
        {"threshold high", [] (Lane& l) { l.threshold = 5; }, [] (const Lane& l) { return l.threshold == 0.0f; }},
        {"threshold low", [] (Lane& l) { l.threshold = -60; }, [] (const Lane& l) { return l.threshold == -48.0f; }},
        {"midHz low", [] (Lane& l) { l.midHz = 50; }, [] (const Lane& l) { return l.midHz == 200.0f; }},
        {"midHz nan", [] (Lane& l) { l.midHz = nanF; }, [] (const Lane& l) { return l.midHz == 800.0f; }},
        {"midHz high", [] (Lane& l) { l.midHz = 9000; }, [] (const Lane& l) { return l.midHz == 4500.0f; }},
        {"gate", [] (Lane& l) { l.gate = -infF; }, [] (const Lane& l) { return l.gate == 50.0f; }},
        {"gate high", [] (Lane& l) { l.gate = 601; }, [] (const Lane& l) { return l.gate == 600.0f; }},
        {"pan", [] (Lane& l) { l.pan = nanF; }, [] (const Lane& l) { return l.pan == 0.0f; }},
        {"pan low", [] (Lane& l) { l.pan = -2; }, [] (const Lane& l) { return l.pan == -1.0f; }},
        {"eq",
         [] (Lane& l)
         {
             l.low = 19;
             l.mid = -19;
             l.high = nanF;
         },
         [] (const Lane& l) { return l.low == 18.0f && l.mid == -18.0f && l.high == 0.0f; }},
        {"attack", [] (Lane& l) { l.attack = 0; }, [] (const Lane& l) { return l.attack == 1.0f; }},
        {"attack nan", [] (Lane& l) { l.attack = nanF; }, [] (const Lane& l) { return l.attack == 10.0f; }},
        {"release", [] (Lane& l) { l.release = 600; }, [] (const Lane& l) { return l.release == 500.0f; }},
        {"release nan", [] (Lane& l) { l.release = nanF; }, [] (const Lane& l) { return l.release == 120.0f; }},
        {"makeup", [] (Lane& l) { l.makeup = -13; }, [] (const Lane& l) { return l.makeup == -12.0f; }},
        {"ratio", [] (Lane& l) { l.ratio = 0.5f; }, [] (const Lane& l) { return l.ratio == 1.0f; }},
        {"ratio inf", [] (Lane& l) { l.ratio = infF; }, [] (const Lane& l) { return l.ratio == 1.0f; }},
        {"sends",
         [] (Lane& l)
         {
             l.reverb = 2;
             l.delay = nanF;
         },
         [] (const Lane& l) { return l.reverb == 1.0f && l.delay == 0.0f; }},
        {"velocity low", [] (Lane& l) { l.steps[3].velocity = 0; },
         [] (const Lane& l) { return l.steps[3].velocity == 1; }},
        {"velocity high", [] (Lane& l) { l.steps[3].velocity = 200; },
         [] (const Lane& l) { return l.steps[3].velocity == 127; }},
        {"offset", [] (Lane& l) { l.steps[31].offset = 150; },
         [] (const Lane& l) { return l.steps[31].offset == 100.0f; }},
        {"offset nan", [] (Lane& l) { l.steps[0].offset = nanF; },
         [] (const Lane& l) { return l.steps[0].offset == 0.0f; }},
        {"art", [] (Lane& l) { l.steps[1].art = 7; }, [] (const Lane& l) { return l.steps[1].art == 3; }},
        {"length low", [] (Lane& l) { l.length = 0; }, [] (const Lane& l) { return l.length == 1; }},
        {"length high", [] (Lane& l) { l.length = 40; }, [] (const Lane& l) { return l.length == 32; }},
        {"channel", [] (Lane& l) { l.channel = 0; }, [] (const Lane& l) { return l.channel == 1; }},
        {"channel high", [] (Lane& l) { l.channel = 17; }, [] (const Lane& l) { return l.channel == 16; }},
        {"instrument low", [] (Lane& l) { l.instrument = -3; }, [] (const Lane& l) { return l.instrument == 0; }},
        {"instrument high", [] (Lane& l) { l.instrument = 25; }, [] (const Lane& l) { return l.instrument == 19; }},
        {"midiNote", [] (Lane& l) { l.midiNote = -5; }, [] (const Lane& l) { return l.midiNote == -1; }},
        {"midiNote high", [] (Lane& l) { l.midiNote = 130; }, [] (const Lane& l) { return l.midiNote == 127; }},
        {"audioBus", [] (Lane& l) { l.audioBus = 3; }, [] (const Lane& l) { return l.audioBus == 2; }},
        {"flags untouched",
         [] (Lane& l)
         {
             l.uid = -7;
             l.enabled = true;
             l.solo = true;
             l.routeMidi = false;
             l.steps[2].on = true;
         },
         [] (const Lane& l) { return l.uid == -7 && l.enabled && l.solo && !l.routeMidi && l.steps[2].on; }},
    };

    for (const auto& c : cases)
    {
        auto p = newProject ();
        // The same damage goes into a live lane and a lane deep in a later scene slot, so a repair
        // that reached only the live lanes or the first slot's lanes would fail.
        c.set (p->lanes[5]);
        c.set (p->sceneSlots[6].lanes[79]);
        clampProject (*p);
        EXPECT_TRUE (c.expect (p->lanes[5])) << c.name;
        EXPECT_TRUE (c.expect (p->sceneSlots[6].lanes[79])) << c.name << " (scene slot)";
        // Repairing a slot's lanes does not mark the slot used.
        EXPECT_FALSE (p->sceneSlots[6].used) << c.name;
    }
}

TEST (ProjectModel, LaneNoteFollowsTheArticulationMap)
{
    struct Case
    {
        int instrument;
        bool map;
        int midiNote;
        int art;
        int expected;
    };
    // With artNoteMap on, the note comes from the instrument's table row for that articulation and
    // midiNote is ignored; an instrument with no row gives the same note for every articulation.
    // With the map off, a set midiNote such as 50 wins, and -1 falls back to the instrument's own
    // note, 42 for instrument 5.
    const Case cases[] = {
        {5, true, -1, 1, 46},                        // hihat open
        {5, false, 50, 1, 50},                       // own note
        {5, false, -1, 1, 42},                       // default note
        {1, true, -1, 0, 64},                        // congalow has no row
        {1, true, -1, 3, 64},  {3, true, 20, 2, 36}, // kick with the map on ignores midiNote
        {0, true, -1, 1, 40},  {0, true, -1, 2, 37}, {2, true, -1, 1, 62},
        {4, true, -1, 2, 43},  {5, true, -1, 2, 44}, {11, true, -1, 3, 66},
    };
    for (const auto& c : cases)
    {
        Lane lane;
        lane.instrument = c.instrument;
        lane.artNoteMap = c.map;
        lane.midiNote = c.midiNote;
        EXPECT_EQ (laneNote (lane, c.art), c.expected) << c.instrument << "/" << c.art;
    }
}

TEST (ProjectModel, NotesReadBackToTheLowestArticulation)
{
    Lane lane;
    lane.instrument = 0;
    // Where several articulations share a note the lowest index is returned; a note no
    // articulation uses gives -1.
    EXPECT_EQ (articulationForNote (lane, 38), 0);
    EXPECT_EQ (articulationForNote (lane, 40), 1);
    EXPECT_EQ (articulationForNote (lane, 36), -1);
    lane.instrument = 2;
    EXPECT_EQ (articulationForNote (lane, 62), 1);
    // With the map off only the lane's own midiNote answers, as articulation 0; any other note
    // gives -1.
    lane.artNoteMap = false;
    lane.midiNote = 50;
    EXPECT_EQ (articulationForNote (lane, 50), 0);
    EXPECT_EQ (articulationForNote (lane, 63), -1);
}

TEST (ProjectModel, InstrumentTableIsSearchedById)
{
    // Lookup is by exact id and returns the table index; a near miss and nullptr both give -1.
    EXPECT_EQ (findInstrument ("snare"), 0);
    EXPECT_EQ (findInstrument ("timbaleow"), 11);
    EXPECT_EQ (findInstrument ("djembe"), 19);
    EXPECT_EQ (findInstrument ("timbalow"), -1);
    EXPECT_EQ (findInstrument (nullptr), -1);
    // displayName holds UTF-8 bytes, compared byte for byte.
    EXPECT_STREQ (instrumentTable[12].displayName, "G\xc3\xbcira");
}
