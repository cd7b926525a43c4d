/*
 * Carries out the instrument's component. It describes one stereo audio output and one event bus
 * in each direction, and it accepts only 32-bit samples and a stereo output arrangement. In
 * process it clears the output and then walks the block in sample order, taking events from the
 * host's input and the generated beat. Each event first has the voice rendered up to its offset,
 * then changes the voice through play, then is copied to the event output when that bus is active.
 * The sample rate that setupProcessing stores drives both the beat position and the voice's pitch,
 * and 44100 is used until that call arrives.
 */
#include "PlainProcessor.h"
#include "ClassIds.h"

#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plain
{
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
    constexpr int16 drumChannel = 9; // MIDI channel 10
    constexpr int16 beatNote = 36;
    // Normalised to 0..1 as events carry it: 100/127 is about 0.787.
    constexpr float beatVelocity = 100.0f / 127.0f;
    constexpr int32 midiChannels = 16;
    constexpr double pi = 3.14159265358979323846;

    // Writes at most 127 characters plus the terminator. Each byte is widened to one TChar, so
    // only ASCII names come through unchanged.
    void copyName (String128 target, const char* name)
    {
        std::size_t i = 0;
        for (; name[i] != 0 && i + 1 < 128; ++i)
            target[i] = static_cast<TChar> (name[i]);
        target[i] = 0;
    }

    // A noteId of -1 ties the event to no particular note, so pitch and channel alone identify it.
    Event noteEvent (Event::EventTypes type, int32 offset)
    {
        Event event{};
        event.sampleOffset = offset;
        event.type = static_cast<uint16> (type);
        if (type == Event::kNoteOnEvent)
        {
            event.noteOn.channel = drumChannel;
            event.noteOn.pitch = beatNote;
            event.noteOn.velocity = beatVelocity;
            event.noteOn.noteId = -1;
        }
        else
        {
            event.noteOff.channel = drumChannel;
            event.noteOff.pitch = beatNote;
            event.noteOff.noteId = -1;
        }
        return event;
    }
} // namespace

bool PlainProcessor::lookUp (const TUID iid, void** object)
{
    return offer (iid, FUnknown_iid, static_cast<IComponent*> (this), object) ||
           offer (iid, IPluginBase_iid, static_cast<IComponent*> (this), object) ||
           offer (iid, IComponent_iid, static_cast<IComponent*> (this), object) ||
           offer (iid, IAudioProcessor_iid, static_cast<IAudioProcessor*> (this), object);
}

tresult PlainProcessor::getControllerClassId (TUID classId)
{
    std::memcpy (classId, controllerId, sizeof (TUID));
    return kResultOk;
}

// Audio has one output bus and no input bus, events have one bus in each direction, and any other
// media type has none.
int32 PlainProcessor::getBusCount (MediaType type, BusDirection direction)
{
    if (type == kAudio)
        return direction == kOutput ? 1 : 0;
    return type == kEvent ? 1 : 0;
}

tresult PlainProcessor::getBusInfo (MediaType type, BusDirection direction, int32 index, BusInfo& bus)
{
    // Each existing bus has index 0 only, so any other index, or a direction or type with no bus,
    // is refused.
    if (index != 0 || getBusCount (type, direction) == 0)
        return kInvalidArgument;
    bus.mediaType = type;
    bus.direction = direction;
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    if (type == kAudio)
    {
        bus.channelCount = 2;
        copyName (bus.name, "Out");
    }
    else
    {
        bus.channelCount = midiChannels;
        copyName (bus.name, direction == kInput ? "MIDI Input" : "MIDI Output");
    }
    return kResultOk;
}

tresult PlainProcessor::activateBus (MediaType type, BusDirection direction, int32 index, TBool state)
{
    if (index != 0 || getBusCount (type, direction) == 0)
        return kInvalidArgument;
    // Activating an audio bus is accepted but not recorded. Only the event flags matter, because
    // process reads or writes events only on an active bus.
    if (type == kEvent)
        (direction == kInput ? eventInputActive : eventOutputActive) = state != 0;
    return kResultOk;
}

tresult PlainProcessor::setBusArrangements (SpeakerArrangement*, int32 inputCount, SpeakerArrangement* outputs,
                                            int32 outputCount)
{
    // Only no inputs together with exactly one stereo output is accepted. The short-circuit means
    // outputs[0] is read only when outputCount is 1.
    return inputCount == 0 && outputCount == 1 && outputs[0] == SpeakerArr::kStereo ? kResultTrue : kResultFalse;
}

tresult PlainProcessor::getBusArrangement (BusDirection direction, int32 index, SpeakerArrangement& arrangement)
{
    if (direction != kOutput || index != 0)
        return kInvalidArgument;
    arrangement = SpeakerArr::kStereo;
    return kResultOk;
}

tresult PlainProcessor::canProcessSampleSize (int32 size) { return size == kSample32 ? kResultTrue : kResultFalse; }

tresult PlainProcessor::setupProcessing (ProcessSetup& setup)
{
    // A non-positive rate is refused because beatInBlock and play both divide by it.
    if (setup.symbolicSampleSize != kSample32 || setup.sampleRate <= 0.0)
        return kResultFalse;
    sampleRate = setup.sampleRate;
    return kResultOk;
}

// Finds the distance to the next whole quarter note. At ppq 3.25, 120 bpm and 48000 Hz,
// beatsPerSample is 1/24000, so 0.75 beats is 18000 samples, which gives -1 for a 512-sample
// block. A whole ppq such as 4.0 gives offset 0. Without a valid position, ppq is taken as 0, so
// every played block starts with a beat.
int32 PlainProcessor::beatInBlock (const ProcessData& data) const
{
    const auto* context = data.processContext;
    if (context == nullptr || (context->state & ProcessContext::kPlaying) == 0)
        return -1;
    const auto ppq = (context->state & ProcessContext::kProjectTimeMusicValid) != 0 ? context->projectTimeMusic : 0.0;
    const auto bpm = (context->state & ProcessContext::kTempoValid) != 0 ? context->tempo : 120.0;
    const auto beatsPerSample = bpm / 60.0 / sampleRate;
    // The cast truncates toward zero, so a beat falling between two samples lands on the earlier
    // one.
    const auto offset = static_cast<int32> ((std::ceil (ppq) - ppq) / beatsPerSample);
    return offset < data.numSamples ? offset : -1;
}

// A note-on with positive velocity always restarts the voice at phase 0. Pitch 69 gives 440 Hz,
// and the beat note 36 gives 440 × 2^(-33/12), about 65.4 Hz, at level 0.2 × 0.787 ≈ 0.157. A
// note-off, or a zero-velocity note-on, stops the voice only when its pitch is the one sounding.
void PlainProcessor::play (const Event& event)
{
    if (event.type == Event::kNoteOnEvent && event.noteOn.velocity > 0.0f)
    {
        note = event.noteOn.pitch;
        step = 2.0 * pi * 440.0 * std::pow (2.0, (note - 69) / 12.0) / sampleRate;
        level = 0.2 * event.noteOn.velocity;
        phase = 0.0;
    }
    else if ((event.type == Event::kNoteOffEvent && event.noteOff.pitch == note) ||
             (event.type == Event::kNoteOnEvent && event.noteOn.pitch == note))
    {
        level = 0.0;
        note = -1;
    }
}

// Adds into the output, so process must clear it first. Phase carries across calls, so splitting a
// span at an event does not break the wave.
void PlainProcessor::render (ProcessData& data, int32 from, int32 to)
{
    if (level == 0.0 || from >= to)
        return;
    auto& out = data.outputs[0];
    for (int32 i = from; i < to; ++i)
    {
        const auto value = static_cast<float> (level * std::sin (phase));
        phase += step;
        for (int32 channel = 0; channel < out.numChannels; ++channel)
            out.channelBuffers32[channel][i] += value;
    }
}

tresult PlainProcessor::process (ProcessData& data)
{
    // Without output buffers or samples, samples is 0. Render then does nothing, but events are
    // still played and passed on.
    const bool audio = data.numOutputs > 0 && data.outputs[0].channelBuffers32 != nullptr && data.numSamples > 0;
    if (audio)
        for (int32 channel = 0; channel < data.outputs[0].numChannels; ++channel)
            std::fill_n (data.outputs[0].channelBuffers32[channel], data.numSamples, 0.0f);
    const auto samples = audio ? data.numSamples : 0;

    auto* input = eventInputActive ? data.inputEvents : nullptr;
    auto* output = eventOutputActive ? data.outputEvents : nullptr;
    const auto inputCount = input != nullptr ? input->getEventCount() : 0;
    int32 next = 0, rendered = 0;

    // Renders up to each event, plays it and passes it on.
    const auto take = [&] (Event& event)
    {
        // Offsets only move forward and stay inside the block. With rendered at 100, an event at
        // 40 is taken at 100, and one past the block is taken at its end.
        const auto at = std::clamp (event.sampleOffset, rendered, samples);
        render (data, rendered, at);
        rendered = at;
        play (event);
        if (output != nullptr)
            output->addEvent (event);
    };
    const auto takeInputUntil = [&] (int32 limit)
    {
        for (; next < inputCount; ++next)
        {
            Event event{};
            // An event that cannot be read is skipped, and the walk moves on to the next.
            if (input->getEvent (next, event) != kResultOk)
                continue;
            // Stops at the first event past the limit without advancing next, so the following
            // call starts with that event.
            if (event.sampleOffset > limit)
                return;
            take (event);
        }
    };

    // Input events at or before the beat go first. Then the off reaches the output before the new
    // on, so each generated note-on has a note-off ahead of it.
    if (const auto beat = beatInBlock (data); beat >= 0)
    {
        takeInputUntil (beat);
        auto off = noteEvent (Event::kNoteOffEvent, beat);
        auto on = noteEvent (Event::kNoteOnEvent, beat);
        take (off);
        take (on);
    }
    // The rest of the input, with offsets past the block clamped to its end by take.
    takeInputUntil (data.numSamples);
    // Renders from the last event to the end of the block.
    render (data, rendered, samples);
    return kResultOk;
}
} // namespace plain
