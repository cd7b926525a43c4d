#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace tembrel
{
/** The audio device manager of JUCE's standalone window, once that window exists; null inside a plug-in host. */
juce::AudioDeviceManager* standaloneDeviceManager();
} // namespace tembrel
