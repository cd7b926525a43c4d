#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tembrel::test
{
/** A host's play head whose answer the test sets before each block. */
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    mutable int calls = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        ++calls;
        return position;
    }

    void set (juce::Optional<double> bpm, juce::Optional<double> ppq, bool playing)
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        position = info;
    }

    /** The host's sample position (after `set`). */
    void setSample (juce::int64 sample) { position->setTimeInSamples (sample); }

    /** The host loops from `startPpq` to `endPpq` (after `set`). */
    void setLoop (double startPpq, double endPpq)
    {
        position->setIsLooping (true);
        position->setLoopPoints (juce::AudioPlayHead::LoopPoints{startPpq, endPpq});
    }
};
} // namespace tembrel::test
