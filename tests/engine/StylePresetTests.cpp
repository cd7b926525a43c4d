/*
 * Checks the style preset table and applyStylePreset, which copies one row into a project's lanes
 * and tempo. Expected patterns are written as compact hit strings. lanePattern expands a hit
 * string into a full step array, and repeatedBars doubles a one-bar string into two bars.
 * expectSteps then compares the lanes step by step. findPreset looks rows up by name, so most
 * cases do not depend on row order; a few checks pin rows by index.
 */
#include "engine/StylePresets.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>

using namespace tembrel;

namespace
{
// "4:99 12:71[3] 6:60@40" -> the 32 steps of a lane: those hits on, every other step the default step.
std::array<Step, numSteps> lanePattern (const std::string& hits)
{
    // Steps the string does not name keep the value built here, so they must match the lane's
    // untouched steps.
    std::array<Step, numSteps> steps{};
    std::istringstream in (hits);
    std::string token;
    // Each token is step:velocity with an optional [articulation] and an optional @offset in ms
    // after it; a later token for the same step replaces an earlier one.
    while (in >> token)
    {
        Step s;
        s.on = true;
        const auto colon = token.find (':');
        const int step = std::stoi (token.substr (0, colon));
        // stoi stops at the first character that is not part of a number, so "71[3]" reads as 71
        // and "60@40" as 60.
        s.velocity = std::stoi (token.substr (colon + 1));
        if (const auto bracket = token.find ('['); bracket != std::string::npos)
            s.art = std::stoi (token.substr (bracket + 1));
        if (const auto at = token.find ('@'); at != std::string::npos)
            s.offset = std::stof (token.substr (at + 1));
        steps[(size_t) step] = s;
    }
    return steps;
}

// Compares on, velocity, offset and art only, and reports every differing step together with its
// actual values.
void expectSteps (const Step (&actual)[numSteps], const std::string& hits, const std::string& what)
{
    const auto expected = lanePattern (hits);
    for (int i = 0; i < numSteps; ++i)
    {
        const auto& a = actual[i];
        const auto& e = expected[(size_t) i];
        EXPECT_TRUE (a.on == e.on && a.velocity == e.velocity && a.offset == e.offset && a.art == e.art)
            << what << " step " << i << ": on " << a.on << " velocity " << a.velocity << " offset " << a.offset
            << " art " << a.art;
    }
}

// Copies a one-bar string into the second bar, so "4:99 12:99" becomes "4:99 12:99 20:99 28:99".
// token.substr(colon) carries the velocity, articulation and offset over unchanged.
std::string repeatedBars (const std::string& firstBar)
{
    std::istringstream in (firstBar);
    std::string token, second;
    while (in >> token)
    {
        const auto colon = token.find (':');
        second += " " + std::to_string (std::stoi (token.substr (0, colon)) + 16) + token.substr (colon);
    }
    return firstBar + second;
}

// A linear search by exact name that returns -1 when no row has it; the callers turn -1 into a
// failed assertion.
int findPreset (const char* name)
{
    for (int i = 0; i < numStylePresets; ++i)
        if (std::strcmp (stylePresets[i].name, name) == 0)
            return i;
    return -1;
}
} // namespace

TEST (StylePresets, DefaultGrooveIsPopRadioStepForStep)
{
    // The default groove, instrument by instrument, one bar that repeats in the second.
    const char* const firstBar[numInstruments] = {
        "4:99 12:99",                                                         // snare
        "14:38",                                                              // congalow
        "4:25[1] 12:40",                                                      // congahigh
        "0:105 6:105 8:105 14:105",                                           // kick
        "12:70 14:61",                                                        // tom
        "0:71[3] 2:57 4:71[3] 6:57 8:71[3] 10:57 12:71[3] 14:57",             // hihat
        "0:66 6:57 10:57 14:57",                                              // clave
        "2:65 6:65 10:65 14:65",                                              // cowbell
        "2:57 6:57 10:57 14:57",                                              // bongohigh
        "4:82 12:82",                                                         // bongolow
        "4:70[2] 12:70[2]",                                                   // timbalhigh
        "14:69",                                                              // timbaleow
        "0:62 2:53 4:62 6:53 8:62 10:53 12:62 14:53",                         // guira
        "0:62 2:53 4:62 6:53 8:62 10:53 12:62 14:53",                         // guacharaca
        "0:70 8:70",                                                          // tambora
        "2:39[3] 6:39[3] 10:39[3] 14:39[3]",                                  // shaker
        "0:70 4:70 7:61 8:70 12:70 14:61",                                    // cajavallenata
        "0:55[3] 2:46[3] 4:55[3] 6:46[3] 8:55[3] 10:46[3] 12:55[3] 14:46[3]", // maracas
        "0:69",                                                               // lluvia
        "0:70 3:61 4:70 8:70 11:61 12:70",                                    // djembe
    };

    auto project = std::make_unique<Project>();
    // Row 0 is the default groove.
    applyStylePreset (*project, 0);

    EXPECT_STREQ (stylePresets[0].name, "Pop \xc2\xb7 Radio");
    EXPECT_EQ (project->bpm, 108.0);
    // Lane k carries instrument k and uid k + 1; its other settings are the same for every
    // instrument lane.
    for (int k = 0; k < numInstruments; ++k)
    {
        const auto& lane = project->lanes[k];
        EXPECT_TRUE (lane.enabled);
        EXPECT_EQ (lane.uid, k + 1);
        EXPECT_EQ (lane.instrument, k);
        EXPECT_EQ (lane.length, 32);
        EXPECT_EQ (lane.channel, 10);
        EXPECT_EQ (lane.gain, 0.7f);
        EXPECT_TRUE (lane.routeInternal && lane.routeMidi && lane.artNoteMap);
        EXPECT_EQ (lane.midiNote, -1);
        // The bar string is doubled to cover all 32 steps, and the instrument's id labels any
        // failure.
        expectSteps (lane.steps, repeatedBars (firstBar[k]), instrumentTable[k].id);
    }
    // Lanes past the instrument count stay disabled with uid 0.
    for (int k = numInstruments; k < numLanes; ++k)
        EXPECT_FALSE (project->lanes[k].enabled || project->lanes[k].uid != 0) << k;
}

TEST (StylePresets, TellingRows)
{
    struct Case
    {
        const char* style;
        int instrument;
        const char* hits;
    };
    // One telling row per style. The shuffle hihat delays every off-beat by 40 ms, and the Son 2-3
    // clave spreads its five hits across two bars. The Indie tom fill climbs in velocity over the
    // last eight steps.
    const Case cases[] = {
        {"Rock \xc2\xb7 Shuffle", 5,
         "0:74[3] 2:60@40 4:74[3] 6:60@40 8:74[3] 10:60@40 12:74[3] 14:60@40 "
         "16:74[3] 18:60@40 20:74[3] 22:60@40 24:74[3] 26:60@40 28:74[3] 30:60@40"},
        {"Salsa \xc2\xb7 Son 2-3", 6, "4:98 8:102 16:104 22:94 28:101"},
        {"Pop \xc2\xb7 Indie", 4, "24:54 26:63 28:71 29:77 30:86 31:99"},
    };
    for (const auto& c : cases)
    {
        // Rows are looked up by name, so these cases do not depend on table order.
        const int row = findPreset (c.style);
        ASSERT_GE (row, 0) << c.style;
        expectSteps (stylePresets[row].steps[c.instrument], c.hits, c.style);
    }
}

TEST (StylePresets, TableHoldsTheFiftySixStylesOnceEach)
{
    std::set<std::string> names;
    // Every row is checked: its tempo lies within 30 to 300 BPM inclusive, and each instrument's
    // lane has at least one step on.
    for (const auto& preset : stylePresets)
    {
        names.insert (preset.name);
        EXPECT_TRUE (preset.bpm >= 30.0 && preset.bpm <= 300.0) << preset.name;
        for (const auto& lane : preset.steps)
        {
            int sounding = 0;
            for (const auto& s : lane)
                sounding += s.on ? 1 : 0;
            EXPECT_GT (sounding, 0) << preset.name; // every instrument plays in every style
        }
    }
    // The number of distinct names equals the number of rows, so no name appears twice.
    EXPECT_EQ (names.size (), (size_t) numStylePresets);
    EXPECT_STREQ (stylePresets[29].name, "Salsa \xc2\xb7 Son 3-2"); // the latin styles follow the 29 modern ones
}

TEST (StylePresets, IndexIsClampedToTheTable)
{
    struct Case
    {
        int index;
        int row;
    };
    // Indices below 0 give row 0, indices past the end give row 55, and in-range indices pass
    // through unchanged.
    for (const auto& c : {Case{-4, 0}, Case{0, 0}, Case{55, 55}, Case{99, 55}})
    {
        auto project = std::make_unique<Project>();
        applyStylePreset (*project, c.index);
        EXPECT_EQ (project->bpm, stylePresets[c.row].bpm) << c.index;
        // Lane 6's steps are compared byte for byte with that instrument's steps in the expected
        // row.
        EXPECT_EQ (std::memcmp (project->lanes[6].steps, stylePresets[c.row].steps[6], sizeof (Step) * numSteps), 0);
    }
    EXPECT_STREQ (stylePresets[55].name, "Samba");
    EXPECT_EQ (stylePresets[55].bpm, 105.0);
}

TEST (StylePresets, ReplacesTheRackAndLeavesTheRestAlone)
{
    auto project = std::make_unique<Project>();
    // Each lane field changed here is one the preset is expected to reset.
    for (auto& lane : project->lanes)
    {
        lane.enabled = true;
        lane.uid = 500;
        lane.gain = 1.5f;
        lane.solo = true;
        lane.length = 7;
    }
    project->revision = 41;
    project->restartCounter = 3;
    project->theme = 2;
    project->scene = 5;
    project->hostSync = false;
    project->sceneSlots[3].used = true;
    project->sceneSlots[3].lanes[0].enabled = true;

    // Row 7 is applied. The project fields outside the lanes and tempo were set beforehand to show
    // that they survive.
    applyStylePreset (*project, 7);

    const Lane fresh{};
    for (int k = 0; k < numLanes; ++k)
    {
        const auto& lane = project->lanes[k];
        EXPECT_EQ (lane.enabled, k < numInstruments) << k;
        EXPECT_EQ (lane.uid, k < numInstruments ? k + 1 : 0) << k;
        // Every lane, including those past the instruments, returns to a default Lane's gain,
        // loses its solo and gets length 32.
        EXPECT_EQ (lane.gain, fresh.gain) << k;
        EXPECT_FALSE (lane.solo) << k;
        EXPECT_EQ (lane.length, 32) << k;
    }
    EXPECT_EQ (project->bpm, 134.0); // "Rock · Hard rock"
    EXPECT_EQ (project->revision, 41);
    EXPECT_EQ (project->restartCounter, 3);
    EXPECT_EQ (project->theme, 2);
    EXPECT_EQ (project->scene, 5);
    EXPECT_FALSE (project->hostSync);
    EXPECT_TRUE (project->sceneSlots[3].used && project->sceneSlots[3].lanes[0].enabled);
}
