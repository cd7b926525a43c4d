#pragma once

#include "plugin/JackServerCheck.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace tembrel::jack
{
/** Keeps a JACK device from playing on fewer outputs than are connected. JUCE's JACK device plays only on the ports
    it found connected, and looks as soon as it connects them, and again whenever the server tells it of a
    connection; the server shows a connection only from the cycle that switches to the new graph, but tells of it at
    once. When that cycle comes late (a client or the server held up, as on a loaded machine), the device keeps what
    it saw before, and connected outputs stay silent, and are saved so. So after the device manager opens or changes a
    JACK device, the probe is run in its refresh mode: its client joins the server, which takes a switched graph, and
    makes and parts a connection of its own, and the device, told of that one, finds its connections as they now
    are. The probe runs beside the program and is ended after the limit, and tried again a few times when it ran
    out of time (each graph switch waits for a client held up); the message thread never waits for it.
    JUCE saves the channels it found when the device opened; once the device has found more, the saved setup is
    written again from them (see saveActiveChannels), so the program starts on them next time.
    Message thread only. */
class ChannelRefresh final : private juce::ChangeListener, private juce::Timer
{
public:
    explicit ChannelRefresh (juce::AudioDeviceManager& manager, std::chrono::milliseconds limit = serverAnswerLimit,
                             juce::File probe = probeBesideProgram());
    ~ChannelRefresh() override;

private:
    juce::AudioDeviceManager& manager;
    std::chrono::milliseconds limit;
    juce::File probe;
    std::unique_ptr<juce::ChildProcess> running;
    double startedAt = 0.0;
    bool wanted = false; // the device changed while the probe ran, or the probe ran out of time
    int triesLeft = 0;

    bool jackDeviceOpen() const;
    void startForChange();
    void start();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (ChannelRefresh)
};
} // namespace tembrel::jack
