#pragma once

#include "support/ProcessorFixture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tembrel::test
{
/** One MIDI note message of the output, placed on the absolute sample timeline. */
struct NoteMessage
{
    int64_t sample;
    bool on;
    int channel;
    int note;
    int velocity;

    bool operator== (const NoteMessage& o) const
    {
        return sample == o.sample && on == o.on && channel == o.channel && note == o.note && velocity == o.velocity;
    }
};

inline std::ostream& operator<< (std::ostream& os, const NoteMessage& m)
{
    return os << (m.on ? "on " : "off ") << m.sample << " ch" << m.channel << " n" << m.note << " v" << m.velocity;
}

/** Drives a processor offline the way an audio device would: prepare, then block after block. */
class OfflineRig
{
public:
    explicit OfflineRig (std::unique_ptr<TembrelProcessor> p, double sampleRate = 48000.0, int maxBlock = 512)
        : processor (std::move (p)), buffer (2, maxBlock)
    {
        processor->prepareToPlay (sampleRate, maxBlock);
    }

    /** Renders one block of `numSamples`; `input` is the host's MIDI for it. Returns the block's notes. */
    std::vector<NoteMessage> block (int numSamples, const juce::MidiBuffer& input = {})
    {
        buffer.setSize (2, numSamples, false, false, true);
        hostMidi = input;
        processor->processBlock (buffer, hostMidi);

        std::vector<NoteMessage> notes;
        for (const auto metadata : hostMidi)
        {
            const auto m = metadata.getMessage();
            if (m.isNoteOnOrOff())
                notes.push_back ({clock + metadata.samplePosition, m.isNoteOn(), m.getChannel(), m.getNoteNumber(),
                                  m.getVelocity()});
        }
        clock += numSamples;
        all.insert (all.end(), notes.begin(), notes.end());
        return notes;
    }

    /** Renders whole blocks until at least `numSamples` have been rendered. */
    void run (int64_t numSamples, int blockSize)
    {
        for (int64_t done = 0; done < numSamples; done += blockSize)
            block (blockSize);
    }

    /** The output notes so far with this note number. */
    std::vector<NoteMessage> notesOf (int note) const
    {
        std::vector<NoteMessage> result;
        for (const auto& m : all)
            if (m.note == note)
                result.push_back (m);
        return result;
    }

    std::unique_ptr<TembrelProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer hostMidi;
    std::vector<NoteMessage> all;
    int64_t clock = 0;
};

/** An enabled lane with the given steps on (velocity 100, no offset); its MIDI note is fixed. */
inline Lane makeLane (int uid, int instrument, int length, std::initializer_list<int> onSteps, int midiNote = -1)
{
    Lane lane;
    lane.uid = uid;
    lane.enabled = true;
    lane.instrument = instrument;
    lane.length = length;
    if (midiNote >= 0)
    {
        lane.artNoteMap = false;
        lane.midiNote = midiNote;
    }
    for (int k : onSteps)
    {
        lane.steps[k].on = true;
        lane.steps[k].velocity = 100;
    }
    return lane;
}

/** Replaces every lane of the project by the given ones (the rest disabled) and sets the tempo. */
inline void setLanes (TembrelProcessor& processor, double bpm, std::vector<Lane> lanes)
{
    processor.editProject (
        [&] (Project& p)
        {
            p.bpm = bpm;
            for (auto& lane : p.lanes)
                lane = Lane{};
            for (size_t i = 0; i < lanes.size(); ++i)
                p.lanes[i] = lanes[i];
        });
}

} // namespace tembrel::test
