#include "JackChannelRefresh.h"

#include "JackSavedSetup.h"

namespace tembrel::jack
{
namespace
{
    constexpr int pollMs = 50;
    // A refresh the server did not finish within the limit is tried again, as often as this in all: a client held up
    // slows every graph switch, and the probe's refresh takes several.
    constexpr int triesPerChange = 3;
} // namespace

ChannelRefresh::ChannelRefresh (juce::AudioDeviceManager& managerToUse, std::chrono::milliseconds limitToUse,
                                juce::File probeToRun)
    : manager (managerToUse), limit (limitToUse), probe (std::move (probeToRun))
{
    // A device the manager opened before this was made gets the same look.
    if (jackDeviceOpen())
        startForChange();

    manager.addChangeListener (this);
}

ChannelRefresh::~ChannelRefresh()
{
    manager.removeChangeListener (this);
    stopTimer();
    if (running != nullptr && running->isRunning())
    {
        running->kill();
        running->waitForProcessToFinish (1000);
    }
}

bool ChannelRefresh::jackDeviceOpen() const
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->getTypeName() == "JACK" && device->isOpen();
}

void ChannelRefresh::startForChange()
{
    triesLeft = triesPerChange;
    start();
}

void ChannelRefresh::start()
{
    wanted = false;
    --triesLeft;
    if (!probe.existsAsFile())
        return;

    running = std::make_unique<juce::ChildProcess>();
    if (!running->start (juce::StringArray{probe.getFullPathName(), "refresh"}, 0))
    {
        running.reset();
        return;
    }

    startedAt = juce::Time::getMillisecondCounterHiRes();
    startTimer (pollMs);
}

void ChannelRefresh::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (!jackDeviceOpen())
        return;

    // The device tells of the connections it found with a change: the saved setup follows them.
    saveActiveChannels (manager);

    // Each change is looked at once the probe has ended: the refresh itself changes the device when it was stale,
    // and the one after it then finds nothing to change.
    if (running != nullptr)
    {
        wanted = true;
        triesLeft = triesPerChange;
    }
    else
        startForChange();
}

void ChannelRefresh::timerCallback()
{
    if (running != nullptr && running->isRunning())
    {
        if (juce::Time::getMillisecondCounterHiRes() - startedAt < (double) limit.count())
            return;

        // A server that does not answer keeps the probe waiting; after the last try the device is left as it is.
        running->kill();
        running->waitForProcessToFinish (1000);
        wanted = wanted || triesLeft > 0;
    }

    stopTimer();
    running.reset();
    if (jackDeviceOpen())
        saveActiveChannels (manager);
    if (wanted && jackDeviceOpen())
        start();
}
} // namespace tembrel::jack
