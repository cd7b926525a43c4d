/*
 * Prepares, releases and renders TembrelProcessor's audio blocks. prepareToPlay clears transport
 * state and pending note-offs, and sets the project revision to -1 so the first block adopts the
 * published project. processBlock takes the newest project and decides the transport, resetting it
 * on a restart, jump or stop. It gathers scheduled steps, MIDI input and a preview hit into one
 * sorted event list. It then renders audio in the stretches between events, so each voice starts
 * on its own sample with its MIDI alongside. Finally it applies the output stage and predicts the
 * next block's start position, which is used to detect jumps.
 */
#include "HostTransport.h"
#include "MidiOutput.h"
#include "OutputStage.h"
#include "StepScheduler.h"
#include "TembrelProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Room for all the MIDI a full event list can produce: note-ons, retrigger and due note-offs.
constexpr size_t midiOutReserve = 262144;
// A block whose start differs from the predicted position by more than this counts as a jump.
constexpr double jumpTolerance = 0.001; // beats
using tembrel::previewStep;
using tembrel::switchStep;

// Rejects NaN, infinity, zero and negative rates; at such a rate processBlock leaves the buffer
// silent.
bool isUsableRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0; }

// Sample order; at one sample the pattern switch comes first so that a hit there plays the new lanes.
// The other ties are ordered by lane and step only to keep blocks reproducible.
bool comesBefore (const tembrel::BlockEvent& a, const tembrel::BlockEvent& b) noexcept
{
    if (a.sampleOffset != b.sampleOffset)
        return a.sampleOffset < b.sampleOffset;
    const bool aSwitch = a.stepIndex == switchStep;
    const bool bSwitch = b.stepIndex == switchStep;
    if (aSwitch != bSwitch)
        return aSwitch;
    if (a.laneIndex != b.laneIndex)
        return a.laneIndex < b.laneIndex;
    return a.stepIndex < b.stepIndex;
}

float rawParameter (juce::AudioProcessorValueTreeState& parameters, const char* id) noexcept
{
    const auto* value = parameters.getRawParameterValue (id);
    // An unknown parameter id reads as 0.0 rather than being dereferenced.
    return value != nullptr ? value->load() : 0.0f;
}
} // namespace

void TembrelProcessor::prepareToPlay (double sampleRate, int)
{
    audioSampleRate = sampleRate;
    // A rate of 0 or below builds no sounds, and processBlock never renders at it.
    tembrel::prepareEngine (rack, sampleRate);

    // The MIDI room is reserved here, outside the audio callback, sized for a full event list.
    midiOut.ensureSize (midiOutReserve);
    midiOut.clear();

    audioRunning = false;
    wasPlaying = false;
    transportPpq = 0.0;
    expectedPpq = 0.0;
    originPpq = 0.0;
    sampleClock = 0;
    // A value of -1 marks a note-off slot with nothing pending.
    std::fill (std::begin (pendingNoteOffs), std::end (pendingNoteOffs), int64_t{-1});

    // The first block takes the published project whatever its revision.
    audioProject.revision = -1;
}

void TembrelProcessor::releaseResources() { internalPlaying = false; }

void TembrelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    if (stopPreviewRequest.exchange (false))
        tembrel::stopPreviewVoices (rack);

    buffer.clear();
    midiOut.clear();

    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0 || buffer.getNumChannels() < 2 || !isUsableRate (audioSampleRate))
    {
        midi.clear();
        return;
    }

    // The newest project; lanes are followed by uid so moved lanes keep their sound.
    const auto& published = acquirePublishedProject();
    // The counter is read before the project copy below, which would overwrite it and make the
    // comparison always match.
    const auto previousRestartCounter = audioProject.restartCounter;
    if (published.revision != audioProject.revision)
    {
        audioProject = published;
        tembrel::remapLanes (rack, audioProject.lanes);
    }
    const bool restartCounterChanged = published.restartCounter != previousRestartCounter;
    if (restartCounterChanged)
    {
        transportPpq = 0.0;
        originPpq = 0.0;
    }

    const bool followHost = audioProject.hostSync && !isStandalone();
    const auto transport =
        tembrel::decideTransport (audioProject.bpm, transportPpq, internalPlaying.load(), followHost, getPlayHead());
    hostPositionMissing = transport.hostPositionMissing;

    // While holdUntilStop is set, a playing transport stays silent; the flag clears once the
    // transport stops, so sound returns only after a stop and a new start.
    bool plays = transport.plays;
    if (!plays)
        holdUntilStop = false;
    else if (holdUntilStop.load())
        plays = false;

    const bool restart = restartRequested.exchange (false) || restartCounterChanged;
    const bool jumped = plays && wasPlaying && std::abs (transport.startPpq - expectedPpq) > jumpTolerance;
    const bool stopped = !plays && wasPlaying;
    if (restart || jumped || stopped)
        resetTransport (!plays || jumped);

    currentPpq = transport.startPpq;
    currentBpm = transport.bpm;
    audioRunning = true;

    const tembrel::BlockTiming timing{transport.startPpq, transport.bpm, audioSampleRate};
    tembrel::BlockEventList events{blockEvents, 0, tembrel::maxBlockEvents};

    // When the transport is not playing, nothing is scheduled and -1 is passed on as the split.
    const int split = plays ? scheduleBlock (timing, numSamples, events) : -1;
    addMidiInputEvents (midi, numSamples, split, events);

    // The exchange takes the request once, and out-of-range lanes are ignored.
    const int previewLane = previewLaneRequest.exchange (-1);
    if (previewLane >= 0 && previewLane < tembrel::numLanes)
        events.add ({0, previewLane, previewStep, previewVelocity.load(), previewArticulation.load()});

    std::sort (events.events, events.events + events.count, comesBefore);

    const bool bypass = rawParameter (parameters, "dry") > 0.5f;
    const auto* preview = previewSample.load();
    // The sample pointers are read once per block, so every event in it uses the same set.
    const tembrel::Sample* samples[tembrel::numInstruments];
    for (int i = 0; i < tembrel::numInstruments; ++i)
        samples[i] = instrumentSamples[i].load();

    tembrel::MidiOutput midiOutput{midiOut, pendingNoteOffs, sampleClock, audioSampleRate};
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const int lastSample = numSamples - 1;

    int renderedUpTo = 0;
    for (int i = 0; i < events.count; ++i)
    {
        const auto& event = events.events[i];
        // Audio is rendered up to the event first, so the voice it starts begins on its own
        // sample.
        if (event.sampleOffset > renderedUpTo)
        {
            tembrel::renderRange (rack, audioProject, left, right, renderedUpTo, event.sampleOffset - renderedUpTo,
                                  transport.bpm, bypass);
            renderedUpTo = event.sampleOffset;
        }

        // A switch can sit on the block's end; its MIDI still belongs inside the block.
        const int midiOffset = std::min (event.sampleOffset, lastSample);
        // Note-offs due by this point are sent before the event's own MIDI.
        midiOutput.sendDueNoteOffs (midiOffset);

        if (event.stepIndex == switchStep)
        {
            performQueuedSwitch (midiOffset);
            // A switch has lane -1, so it leaves the loop before the lane lookup below.
            continue;
        }

        const auto& lane = audioProject.lanes[event.laneIndex];
        // Sequenced steps use the step's velocity and articulation and send MIDI; MIDI input and
        // preview hits use the event's values and send no MIDI hit.
        if (event.stepIndex >= 0)
        {
            const auto& step = lane.steps[event.stepIndex];
            tembrel::startVoice (rack, audioProject.lanes, event.laneIndex, event.stepIndex, step.velocity, step.art,
                                 preview, samples);
            midiOutput.sendHit (lane, step, event.sampleOffset);
        }
        else
        {
            tembrel::startVoice (rack, audioProject.lanes, event.laneIndex, event.stepIndex, event.hitVelocity,
                                 event.hitArticulation, preview, samples);
        }
    }

    // Renders the remainder of the block, or the whole block when there are no events.
    tembrel::renderRange (rack, audioProject, left, right, renderedUpTo, numSamples - renderedUpTo, transport.bpm,
                          bypass);
    midiOutput.sendDueNoteOffs (lastSample);

    const float gain = tembrel::outputGain (rawParameter (parameters, "master"), trimGain.load());
    outputPeak = tembrel::applyOutputStage (left, right, numSamples, gain);

    audioPlaying = plays;
    if (plays)
    {
        // Four steps per beat: startPpq 2.6 with origin 0.5 gives 8.4, floored to 8. The fmod
        // keeps the value within int32 range, and a non-finite result shows 0.
        const double steps = std::floor ((transport.startPpq - originPpq.load()) * 4.0);
        currentStep = std::isfinite (steps) ? static_cast<int32_t> (std::fmod (steps, 1.0e9)) : 0;
        wasPlaying = true;
        // For example, 512 samples at 120 bpm and 48000 Hz advance the position by 512 × 120 /
        // 2,880,000 ≈ 0.0213 beats.
        transportPpq = transport.startPpq + numSamples * transport.bpm / (audioSampleRate * 60.0);
        expectedPpq = transportPpq;
    }
    else
    {
        currentStep = -1;
        wasPlaying = false;
        // A stopped own transport rewinds to 0, while under host sync it keeps its position.
        if (!followHost)
            transportPpq = 0.0;
    }

    sampleClock += numSamples;

    // Hand the block's MIDI to the host by copying: midiOut keeps its reserved room for the next block.
    midi.data.clearQuick();
    midi.data.addArray (midiOut.data);
}
