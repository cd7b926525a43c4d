#pragma once

#include "BlockEvent.h"
#include "HostLine.h"
#include "Project.h"
#include "ProjectEdits.h"
#include "RackEngine.h"
#include "SampleStore.h"
#include "TransportClock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace tembrel
{
/** The audio thread's engine: transport, step scheduling, voices and rack, the queued scene switch, MIDI
    input and output, the output stage and the telemetry the page reads. Everything the audio thread touches
    is declared in this class: its own state below, the atomics shared with the message side, and three
    things it only reads (the published project, the instruments' samples and the two parameters).
    `process` takes no lock, allocates nothing and throws nothing. */
class AudioEngine
{
public:
    /** `standalone`: the engine keeps its own transport whatever the song says about following a host. */
    AudioEngine (ProjectEdits& edits, const SampleStore::InstrumentSamples& instrumentSamples,
                 const std::atomic<float>& masterParameter, const std::atomic<float>& dryParameter, bool standalone);

    // Message side, before and after playback.
    void prepare (double sampleRate);
    /** The device stopped: nothing plays until the next start, and the telemetry says so. */
    void release() noexcept;

    /** Renders one block: sound into `buffer` (at least two channels), the block's MIDI out into `midi`, which
        holds the MIDI in on entry. `playHead` is the host's, or null. */
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, juce::AudioPlayHead* playHead) noexcept;

    /** Asks for one hit of a native lane, with its own sound or a sample. */
    void previewLane (int laneIndex, const Sample* sample = nullptr, int velocity = 100, int articulation = 0) noexcept;

    /** The tempo the song runs at, for the exports and the page: the host's while it drives playback, otherwise
        the song's. */
    double exportTempo (const Project& project) const noexcept;

    //==============================================================================
    // Shared with the message side. Requests (written there, taken here):
    std::atomic<bool> internalPlaying{false};
    std::atomic<bool> holdUntilStop{false};
    std::atomic<bool> restartRequested{false};
    std::atomic<float> trimGain{1.0f};
    std::atomic<int32_t> previewLaneRequest{-1}; // taken first; the three below are read after it
    std::atomic<const Sample*> previewSample{nullptr};
    std::atomic<int32_t> previewVelocity{100};
    std::atomic<int32_t> previewArticulation{0};
    std::atomic<bool> stopPreviewRequest{false};

    // Telemetry (written here, read there):
    std::atomic<bool> audioRunning{false};
    std::atomic<bool> audioPlaying{false};
    std::atomic<bool> hostPositionMissing{false};
    std::atomic<int32_t> currentStep{-1};
    std::atomic<double> currentPpq{0.0};
    std::atomic<double> currentBpm{108.0};
    std::atomic<double> originPpq{0.0};
    std::atomic<int64_t> appliedQueueId{0};
    std::atomic<float> outputPeak{0.0f}; // largest output sample since "state" last read it
    std::atomic<int64_t> blocksRun{0};   // audio blocks rendered since construction: tells the page audio runs

private:
    // Steps of a block (engine/TransportReset.cpp, engine/QueuedSwitch.cpp, engine/MidiInputEvents.cpp).
    void resetTransport (bool clearOrigin) noexcept;
    int scheduleBlock (const BlockTiming& timing, int first, int count, BlockEventList& events) noexcept;
    void performQueuedSwitch (int offset) noexcept;
    void addMidiInputEvents (const juce::MidiBuffer& input, int numSamples, int split, BlockEventList& events) noexcept;

    // Read only, owned elsewhere.
    ProjectEdits& edits; // its publication's reader side: acquirePublished()
    const SampleStore::InstrumentSamples& instrumentSamples;
    const std::atomic<float>& master;
    const std::atomic<float>& dry;
    const bool standalone;

    // The audio thread's own state.
    Project audioProject;
    Project nextProject; // the queued scene's lanes for the rest of a block that switches
    RackEngine rack;
    double sampleRate = 44100.0;
    TransportClock ownTransport; // the engine's own transport position
    HostLine hostLine;           // where blocks stand while they follow a host
    bool lineFollowed = false;   // the last block played on the host's line
    double expectedPpq = 0.0;
    bool wasPlaying = false;
    int64_t sampleClock = 0;
    int64_t pendingNoteOffs[numNoteOffSlots];
    juce::MidiBuffer midiOut;
    BlockEvent blockEvents[maxBlockEvents];

    friend struct AudioEngineTestAccess;

    JUCE_DECLARE_NON_COPYABLE (AudioEngine)
};

} // namespace tembrel
