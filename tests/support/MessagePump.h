#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// JUCE's own per-message step of the Linux run loop (its plug-in wrappers declare it the same way).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tembrel::test
{
/** Delivers every message already posted to the message thread. Call on the message thread. */
inline void deliverPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** Runs the message loop until `done` holds or `limitMs` have passed; returns whether it held. The limit only
    ends a wait that would never end; no result depends on it. */
inline bool runMessageLoopUntil (const std::function<bool()>& done, int limitMs = 60000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + limitMs;

    while (!done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }

    return true;
}
} // namespace tembrel::test
