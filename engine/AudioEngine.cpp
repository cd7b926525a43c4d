#include "AudioEngine.h"

#include "HostLine.h"
#include "HostTransport.h"
#include "MidiOutput.h"
#include "OutputStage.h"
#include "StepScheduler.h"

#include <algorithm>
#include <cmath>

namespace
{
// Room for all the MIDI a full event list can produce: note-ons, retrigger and due note-offs.
constexpr size_t midiOutReserve = 262144;
using tembrel::previewStep;
using tembrel::switchStep;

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

// The published peak holds the largest block peak until the message side reads it (and clears it).
void holdLargerPeak (std::atomic<float>& held, float peak) noexcept
{
    float current = held.load();
    while (peak > current && !held.compare_exchange_weak (current, peak))
    {
    }
}

} // namespace

namespace tembrel
{
AudioEngine::AudioEngine (ProjectEdits& projectEdits, const SampleStore::InstrumentSamples& samples,
                          const std::atomic<float>& masterParameter, const std::atomic<float>& dryParameter,
                          bool isStandalone)
    : edits (projectEdits), instrumentSamples (samples), master (masterParameter), dry (dryParameter),
      standalone (isStandalone)
{
    audioProject = *edits.snapshot();
    nextProject = audioProject;
    std::fill (std::begin (pendingNoteOffs), std::end (pendingNoteOffs), int64_t{-1});
}

void AudioEngine::prepare (double rate)
{
    sampleRate = rate;
    // A rate of 0 or below builds no sounds, and process never renders at it.
    prepareEngine (rack, rate);

    midiOut.ensureSize (midiOutReserve);
    midiOut.clear();

    audioRunning = false;
    wasPlaying = false;
    lineFollowed = false;
    ownTransport = {};
    expectedPpq = 0.0;
    originPpq = 0.0;
    sampleClock = 0;
    std::fill (std::begin (pendingNoteOffs), std::end (pendingNoteOffs), int64_t{-1});

    // The first block takes the published project whatever its revision.
    audioProject.revision = -1;
}

void AudioEngine::release() noexcept
{
    // No block runs after this until the next prepare: a song left "playing" here would stay on the page.
    internalPlaying = false;
    audioPlaying = false;
    audioRunning = false;
    currentStep = -1;
}

void AudioEngine::previewLane (int laneIndex, const Sample* sample, int velocity, int articulation) noexcept
{
    // The audio thread takes the lane request first and then reads the other three: it goes last.
    previewSample.exchange (sample);
    previewVelocity.exchange (velocity);
    previewArticulation.exchange (articulation);
    previewLaneRequest.exchange (laneIndex);
}

double AudioEngine::exportTempo (const Project& project) const noexcept
{
    if (project.hostSync && !standalone && audioRunning.load() && !hostPositionMissing.load())
        return currentBpm.load();
    return project.bpm;
}

void AudioEngine::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                           juce::AudioPlayHead* playHead) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    if (stopPreviewRequest.exchange (false))
        tembrel::stopPreviewVoices (rack);

    buffer.clear();
    midiOut.clear();

    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0 || buffer.getNumChannels() < 2 || !isUsableRate (sampleRate))
    {
        midi.clear();
        return;
    }

    // The newest project; lanes are followed by uid so moved lanes keep their sound.
    const auto& published = edits.acquirePublished();
    const auto previousRestartCounter = audioProject.restartCounter;
    if (published.revision != audioProject.revision)
    {
        audioProject = published;
        tembrel::remapLanes (rack, audioProject.lanes);
    }
    const bool restartCounterChanged = published.restartCounter != previousRestartCounter;
    if (restartCounterChanged)
    {
        ownTransport.restartAt (0.0, sampleClock);
        originPpq = 0.0;
    }

    // The own transport's position comes from the samples counted since its origin at its tempo.
    ownTransport.setTempo (audioProject.bpm, sampleRate, sampleClock);
    const double ownPpq = ownTransport.positionAt (sampleClock);
    const bool followHost = audioProject.hostSync && !standalone;
    const auto transport =
        tembrel::decideTransport (audioProject.bpm, ownPpq, internalPlaying.load(), followHost, playHead, sampleRate);
    hostPositionMissing = transport.hostPositionMissing;

    bool plays = transport.plays;
    if (!plays)
        holdUntilStop = false;
    else if (holdUntilStop.load())
        plays = false;

    // Following a host, the block runs on the host's line, which takes the host's position only where it starts,
    // jumps or changes tempo; the own transport's block is derived from its segment.
    const bool followsLine = followHost && plays;
    tembrel::BlockTiming timing = ownTransport.timingAt (sampleClock);
    bool jumped = plays && wasPlaying && std::abs (transport.startPpq - expectedPpq) > tembrel::HostLine::jumpTolerance;
    if (followsLine)
    {
        const bool onLine = wasPlaying && lineFollowed;
        const auto block = hostLine.follow (transport.startPpq, transport.bpm, sampleRate, sampleClock, onLine);
        timing = block.timing;
        if (onLine)
            jumped = block.jumped;
    }
    const double startPpq = followsLine ? timing.ppqAt (0) : transport.startPpq;

    const bool restart = restartRequested.exchange (false) || restartCounterChanged;
    const bool stopped = !plays && wasPlaying;
    if (restart || jumped || stopped)
        resetTransport (!plays || jumped);

    currentPpq = startPpq;
    currentBpm = transport.bpm;
    audioRunning = true;
    blocksRun.fetch_add (1);
    tembrel::BlockEventList events{blockEvents, 0, tembrel::maxBlockEvents};

    // Where the line reaches the end of the host's loop inside the block, the rest of the block plays from the
    // loop's start.
    const int wrap = followsLine ? tembrel::HostLine::loopWrapSample (timing, numSamples, transport.loop) : -1;
    const auto lineAfter = wrap >= 0 ? hostLine.wrapLoop (timing, transport.loop) : timing;
    int split = -1;
    if (plays)
    {
        split = scheduleBlock (timing, 0, wrap >= 0 ? wrap : numSamples, events);
        if (wrap >= 0)
        {
            const int wrappedSplit = scheduleBlock (lineAfter, wrap, numSamples - wrap, events);
            split = split >= 0 ? split : wrappedSplit;
        }
    }
    addMidiInputEvents (midi, numSamples, split, events);

    const int previewLane = previewLaneRequest.exchange (-1);
    if (previewLane >= 0 && previewLane < tembrel::numLanes)
        events.add ({0, previewLane, previewStep, previewVelocity.load(), previewArticulation.load()});

    std::sort (events.events, events.events + events.count, comesBefore);

    const bool bypass = dry.load() > 0.5f;
    const auto* preview = previewSample.load();
    const tembrel::Sample* samples[tembrel::numInstruments];
    for (int i = 0; i < tembrel::numInstruments; ++i)
        samples[i] = instrumentSamples[(size_t) i].load();

    tembrel::MidiOutput midiOutput{midiOut, pendingNoteOffs, sampleClock, sampleRate};
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    int renderedUpTo = 0;
    for (int i = 0; i < events.count; ++i)
    {
        const auto& event = events.events[i];
        if (event.sampleOffset > renderedUpTo)
        {
            tembrel::renderRange (rack, audioProject, left, right, renderedUpTo, event.sampleOffset - renderedUpTo,
                                  transport.bpm, bypass);
            renderedUpTo = event.sampleOffset;
        }

        midiOutput.sendDueNoteOffs (event.sampleOffset);

        if (event.stepIndex == switchStep)
        {
            performQueuedSwitch (event.sampleOffset);
            continue;
        }

        const auto& lane = audioProject.lanes[event.laneIndex];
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

    tembrel::renderRange (rack, audioProject, left, right, renderedUpTo, numSamples - renderedUpTo, transport.bpm,
                          bypass);
    midiOutput.sendDueNoteOffs (numSamples - 1);

    const float gain = tembrel::outputGain (master.load(), trimGain.load());
    holdLargerPeak (outputPeak, tembrel::applyOutputStage (left, right, numSamples, gain));

    audioPlaying = plays;
    lineFollowed = followsLine;
    if (plays)
    {
        const double steps = std::floor ((startPpq - originPpq.load()) * 4.0);
        currentStep = std::isfinite (steps) ? static_cast<int32_t> (std::fmod (steps, 1.0e9)) : 0;
        wasPlaying = true;
        expectedPpq = lineAfter.ppqAt (numSamples);
        if (followHost)
        {
            hostLine.advance (lineAfter, numSamples);
            ownTransport.restartAt (expectedPpq, sampleClock + numSamples);
        }
    }
    else
    {
        currentStep = -1;
        wasPlaying = false;
        // Stopped, the own transport rests at 0; under host sync it keeps the position it had.
        ownTransport.restartAt (followHost ? ownPpq : 0.0, sampleClock + numSamples);
    }

    sampleClock += numSamples;

    // Hand the block's MIDI to the host by copying: midiOut keeps its reserved room for the next block.
    midi.data.clearQuick();
    midi.data.addArray (midiOut.data);
}

} // namespace tembrel
