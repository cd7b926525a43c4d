#pragma once

#include <cstdint>
#include <type_traits>

namespace tembrel
{
struct Sample;

constexpr int numLanes = 80;
constexpr int numSteps = 32;
constexpr int numSceneSlots = 8;
constexpr int numInstruments = 20;
constexpr int numArticulations = 4;

struct Step
{
    bool on = false;
    int32_t velocity = 90;
    float offset = 0.0f; // milliseconds, positive = later
    int32_t art = 0;
};

struct Lane
{
    int32_t uid = 0;
    bool routeInternal = true;
    bool routeMidi = true;
    bool artNoteMap = true;
    int32_t midiNote = -1;
    int32_t audioBus = 0;
    float gate = 50.0f; // milliseconds
    const Sample* laneSample = nullptr; // not owned: points into the sample store (engine/SampleStore.h)
    bool enabled = false;
    bool mute = false;
    bool solo = false;
    int32_t instrument = 0;
    int32_t length = 32;
    int32_t channel = 10;
    float gain = 0.7f;
    float pan = 0.0f;
    float low = 0.0f;
    float mid = 0.0f;
    float midHz = 800.0f;
    float high = 0.0f;
    float threshold = -12.0f;
    float ratio = 1.0f;
    float attack = 10.0f;
    float release = 120.0f;
    float makeup = 0.0f;
    float reverb = 0.0f;
    float delay = 0.0f;
    Step steps[numSteps] {};
};

struct SceneSlot
{
    bool used = false;
    Lane lanes[numLanes] {};
};

struct Project
{
    int32_t modelVersion = 1;
    int32_t theme = 0;
    int32_t scene = 0;
    int64_t revision = 0;
    int64_t pendingQueueId = 0;
    int64_t restartCounter = 0;
    double pendingPpq = 0.0;
    bool pendingArmed = false;
    double bpm = 108.0;
    bool snap = true;
    bool hostSync = true;
    float reverbLevel = 1.0f;
    float delayLevel = 1.0f;
    float dryLevel = 1.0f;
    float busGains[3] { 1.0f, 1.0f, 1.0f };
    Lane lanes[numLanes] {};
    SceneSlot sceneSlots[numSceneSlots] {};
};

// The whole record is copied in one block between threads; it must stay plain data.
static_assert (std::is_trivially_copyable_v<Project>);
static_assert (std::is_trivially_copyable_v<Lane>);

struct InstrumentInfo
{
    const char* id;          // key in the web project document
    const char* displayName; // UTF-8, names the track in the MIDI export
    int defaultNote;
};

extern const InstrumentInfo instrumentTable[numInstruments];

/** Index of an instrument id, or -1 when the id is not one of the twenty. */
int findInstrument (const char* id) noexcept;

/** Brings every field into range; non-finite floats take their defaults first. */
void clampProject (Project& project) noexcept;
void clampLanes (Lane (&lanes)[numLanes]) noexcept;

/** The MIDI note a lane sends for an articulation (0..127). */
int laneNote (const Lane& lane, int articulation) noexcept;

/** The lowest articulation whose note is `note` on this lane, or -1 when none matches. */
int articulationForNote (const Lane& lane, int note) noexcept;

/** Fills lanes 0..19 with the default groove ("Pop · Radio") and sets the tempo to 108. */
void loadDefaultGroove (Project& project) noexcept;

} // namespace tembrel
