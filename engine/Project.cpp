/*
 * Holds the instrument table and the rules that keep a project in range and choose the MIDI note a
 * lane sends. clampProject forces each lane, both the live ones and those in every scene slot,
 * into its range, and replaces non-finite floats first. laneNote chooses among the
 * per-articulation map, the lane's fixed note and the instrument's default, and
 * articulationForNote inverts it by searching the articulations.
 */
#include "Project.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tembrel
{
const InstrumentInfo instrumentTable[numInstruments] = {
    { "snare", "Caja", 38 },
    { "congalow", "Conga grave", 64 },
    { "congahigh", "Conga aguda", 63 },
    { "kick", "Bombo", 36 },
    { "tom", "Tom", 45 },
    { "hihat", "Charles", 42 },
    { "clave", "Clave", 75 },
    { "cowbell", "Cencerro", 56 },
    { "bongohigh", "Bong\xc3\xb3 macho (agudo)", 60 },
    { "bongolow", "Bong\xc3\xb3 hembra (grave)", 61 },
    { "timbalhigh", "Timbal agudo", 65 },
    { "timbaleow", "Timbal grave", 66 },
    { "guira", "G\xc3\xbcira", 78 },
    { "guacharaca", "Guacharaca / G\xc3\xbciro", 73 },
    { "tambora", "Tambora dominicana", 41 },
    { "shaker", "Shaker", 70 },
    { "cajavallenata", "Caja vallenata", 37 },
    { "maracas", "Maracas", 71 },
    { "lluvia", "Palo de lluvia", 76 },
    { "djembe", "Djembe", 62 },
};

int findInstrument (const char* id) noexcept
{
    if (id == nullptr)
        return -1;

    // Linear search by exact string match; a null or unknown id gives -1.
    for (int i = 0; i < numInstruments; ++i)
        if (std::strcmp (instrumentTable[i].id, id) == 0)
            return i;

    return -1;
}

namespace
{
    float clampFloat (float value, float lo, float hi, float replacement) noexcept
    {
        // std::clamp would return NaN unchanged because every comparison with it is false, so a
        // non-finite value takes its replacement first, e.g. a NaN gate becomes 50 ms.
        if (! std::isfinite (value))
            value = replacement;
        return std::clamp (value, lo, hi);
    }

    void clampLane (Lane& lane) noexcept
    {
        // -1 stays allowed; laneNote reads it as having no fixed note.
        lane.midiNote = std::clamp (lane.midiNote, -1, 127);
        lane.audioBus = std::clamp (lane.audioBus, 0, 2);
        lane.gate = clampFloat (lane.gate, 1.0f, 600.0f, 50.0f);
        lane.instrument = std::clamp (lane.instrument, 0, numInstruments - 1);
        lane.length = std::clamp (lane.length, 1, numSteps);
        lane.channel = std::clamp (lane.channel, 1, 16);
        lane.gain = clampFloat (lane.gain, 0.0f, 2.0f, 0.7f);
        lane.pan = clampFloat (lane.pan, -1.0f, 1.0f, 0.0f);
        lane.low = clampFloat (lane.low, -18.0f, 18.0f, 0.0f);
        lane.mid = clampFloat (lane.mid, -18.0f, 18.0f, 0.0f);
        lane.high = clampFloat (lane.high, -18.0f, 18.0f, 0.0f);
        lane.midHz = clampFloat (lane.midHz, 200.0f, 4500.0f, 800.0f);
        lane.attack = clampFloat (lane.attack, 1.0f, 100.0f, 10.0f);
        lane.release = clampFloat (lane.release, 25.0f, 500.0f, 120.0f);
        lane.makeup = clampFloat (lane.makeup, -12.0f, 12.0f, 0.0f);
        lane.threshold = clampFloat (lane.threshold, -48.0f, 0.0f, -12.0f);
        lane.ratio = clampFloat (lane.ratio, 1.0f, 12.0f, 1.0f);
        lane.reverb = clampFloat (lane.reverb, 0.0f, 1.0f, 0.0f);
        lane.delay = clampFloat (lane.delay, 0.0f, 1.0f, 0.0f);

        for (auto& step : lane.steps)
        {
            step.velocity = std::clamp (step.velocity, 1, 127);
            step.offset = clampFloat (step.offset, -100.0f, 100.0f, 0.0f);
            step.art = std::clamp (step.art, 0, numArticulations - 1);
        }
    }

    // Instruments whose articulations send notes of their own; the rest send the default note.
    int mappedNote (int instrument, int articulation) noexcept
    {
        static constexpr int snare[] { 38, 40, 37, 38 };
        static constexpr int congaHigh[] { 63, 62, 62, 62 };
        static constexpr int tom[] { 45, 47, 43, 45 };
        static constexpr int hihat[] { 42, 46, 44, 42 };

        // Only instruments 0, 2, 4 and 5 have per-articulation notes; instrument 5 with
        // articulation 1 gives 46, and articulation 9 is clamped to 3, giving 42.
        const int a = std::clamp (articulation, 0, numArticulations - 1);
        switch (instrument)
        {
            case 0: return snare[a];
            case 2: return congaHigh[a];
            case 4: return tom[a];
            case 5: return hihat[a];
            // Other instruments send their table default whatever the articulation.
            default: return instrumentTable[std::clamp (instrument, 0, numInstruments - 1)].defaultNote;
        }
    }
} // namespace

void clampLanes (Lane (&lanes)[numLanes]) noexcept
{
    for (auto& lane : lanes)
        clampLane (lane);
}

void clampProject (Project& project) noexcept
{
    // modelVersion is set to 1 whatever was loaded.
    project.modelVersion = 1;
    project.theme = std::clamp (project.theme, 0, 3);
    project.scene = std::clamp (project.scene, 0, numSceneSlots - 1);

    // A NaN bpm would pass through std::clamp, so it becomes 108 first; 500 then clamps to 300.
    if (! std::isfinite (project.bpm))
        project.bpm = 108.0;
    project.bpm = std::clamp (project.bpm, 30.0, 300.0);

    clampLanes (project.lanes);
    // Scene-slot lanes are clamped too, because loading a scene copies them straight into the live
    // lanes.
    for (auto& slot : project.sceneSlots)
        clampLanes (slot.lanes);
}

int laneNote (const Lane& lane, int articulation) noexcept
{
    const int instrument = std::clamp (lane.instrument, 0, numInstruments - 1);
    int note;
    // The map comes first, then a fixed midiNote of 0 or more, then the instrument default; the
    // result is clamped to 0..127.
    if (lane.artNoteMap)
        note = mappedNote (instrument, articulation);
    else if (lane.midiNote >= 0)
        note = lane.midiNote;
    else
        note = instrumentTable[instrument].defaultNote;

    return std::clamp (note, 0, 127);
}

int articulationForNote (const Lane& lane, int note) noexcept
{
    // The lowest match wins: instrument 2 with the map gives 63, 62, 62, 62, so note 62 returns 1;
    // without the map every articulation sends one note, so a match returns 0.
    for (int a = 0; a < numArticulations; ++a)
        if (laneNote (lane, a) == note)
            return a;
    return -1;
}

} // namespace tembrel
