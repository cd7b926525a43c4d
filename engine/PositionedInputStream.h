#pragma once

#include <juce_core/juce_core.h>

namespace tembrel
{
/** A stream of known length read by absolute position: the bookkeeping such streams share. A subclass reads
    from `position` and moves it on by what it gave. */
class PositionedInputStream : public juce::InputStream
{
public:
    explicit PositionedInputStream (juce::int64 length) : total (length) {}

    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, total, newPosition);
        return true;
    }

protected:
    const juce::int64 total;
    juce::int64 position = 0;
};
} // namespace tembrel
