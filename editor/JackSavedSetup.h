#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace tembrel::jack
{
/** Whether the device setup saved as the user's choice (`saved`, the device manager's explicit settings) should be
    written again from the current one (`setup`, of device type `type`): only for the JACK device it names, when the
    channels the manager would save now differ from the saved ones, and every list that differs now names some
    channel. JUCE saves the channels its JACK device found connected when it opened, and a device that looked before
    the server showed its new connections saves fewer than it plays on, or none. A list that now reads empty (or
    default) leaves the saved setup as it is: a server that has not shown the connections yet reads that way too. */
bool savedChannelsOutdated (const juce::XmlElement& saved, const juce::String& type,
                            const juce::AudioDeviceManager::AudioDeviceSetup& setup);

/** Writes the manager's saved setup again from its current one when `savedChannelsOutdated` says so: the standalone
    program then keeps the channels the JACK device plays on when it quits. True when it did. Message thread only. */
bool saveActiveChannels (juce::AudioDeviceManager& manager);
} // namespace tembrel::jack
