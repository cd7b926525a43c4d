#include "StandaloneDevices.h"

// JUCE's standalone window, after the modules it is written against (the order matters).
#include <juce_audio_processors/juce_audio_processors.h>

#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

juce::AudioDeviceManager* tembrel::standaloneDeviceManager()
{
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        return &holder->deviceManager;
    return nullptr;
}
