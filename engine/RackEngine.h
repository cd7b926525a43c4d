#pragma once

#include "Project.h"
#include "Sample.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace tembrel
{
struct Voice
{
    bool sounding = false;
    int32_t laneIndex = 0;
    int32_t instrumentIndex = 0;
    int32_t hitArticulation = 0;
    double phase = 0.0;        // radians, real-time synthesis only
    double age = 0.0;          // seconds since the hit
    double readPosition = 0.0; // frames into buffer
    float velocityGain = 0.0f;
    const Sample* buffer = nullptr; // null = synthesised in real time; never owned
    bool isPreview = false;
    int32_t laneUid = 0;
};

/** Running state of one lane's filters and compressor; all zero = silence. */
struct LaneState
{
    float lowLeft = 0, lowRight = 0;
    float highLeft = 0, highRight = 0;
    float envelope = 0;
    float x1Left = 0, x2Left = 0, y1Left = 0, y2Left = 0;
    float x1Right = 0, x2Right = 0, y1Right = 0, y2Right = 0;
};

constexpr int numVoices = 256;

/** A lane's filter, gain and pan coefficients with the settings and rate they came from, so that a render call
    recomputes them only when those change. */
struct LaneCoefficients
{
    float low = 0, high = 0, pan = 0, attack = 0, release = 0, makeup = 0, mid = 0, midHz = 0, threshold = 0;
    double rate = 0.0; // 0 = never computed

    float lowShelfGain = 0, highShelfGain = 0;
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float attackCoefficient = 1, releaseCoefficient = 1, makeupGain = 1;
    float panLeft = 0, panRight = 0;
    float compressionFloor = 0; // envelope at or below which the level cannot exceed the threshold
};

/** Everything that makes sound: synthesised buffers, voices, lane chains, delay and reverb. */
struct RackEngine
{
    Sample synthBuffers[numInstruments * numArticulations]; // index instrument * 4 + articulation
    Voice voices[numVoices]{};
    LaneState laneStates[numLanes]{};
    int32_t laneUids[numLanes]{};
    std::vector<float> delayLeft, delayRight;
    std::vector<float> reverbA, reverbB;
    uint64_t delayIndex = 0;
    uint64_t reverbCounter = 0;
    uint32_t noiseState = 0x12345678u;
    double engineRate = 44100.0;
    LaneCoefficients laneCoefficients[numLanes]{};
    double soundsRate = std::numeric_limits<double>::quiet_NaN(); // rate of synthBuffers; NaN = never built
    uint32_t noiseAfterSounds = 0;                                // noiseState right after building them
};

/** Builds the 80 synthesised sounds, sizes the lines and clears voices and lane states (allocates). At the rate
    the sounds were last built for it keeps them (they would come out the same) and allocates nothing: hosts
    deactivate and reactivate a plug-in from their audio thread. */
void prepareEngine (RackEngine& engine, double sampleRate);

/** Next sample of a voice without a buffer, computed from the instrument model. */
float synthesizeVoiceSample (RackEngine& engine, Voice& voice) noexcept;

/** Starts at most one voice for a hit of lane `laneIndex` (stepIndex as in BlockEvent). */
void startVoice (RackEngine& engine, const Lane (&lanes)[numLanes], int laneIndex, int stepIndex, int velocity,
                 int articulation, const Sample* previewSample,
                 const Sample* const (&instrumentSamples)[numInstruments]) noexcept;

/** Adds `count` rendered samples from `start` into the two (cleared) channels. */
void renderRange (RackEngine& engine, const Project& project, float* left, float* right, int start, int count,
                  double bpm, bool bypass) noexcept;

/** Stops every preview voice. */
void stopPreviewVoices (RackEngine& engine) noexcept;

/** Silences voices, zeroes lane states and uids, and empties the delay and reverb lines. */
void resetEngineState (RackEngine& engine) noexcept;

/** Moves lane states and voices to the lanes that now carry their uid (see the audio callback). */
void remapLanes (RackEngine& engine, const Lane (&lanes)[numLanes]) noexcept;

} // namespace tembrel
