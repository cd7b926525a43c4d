#include "editor/JackSavedSetup.h"

#include <gtest/gtest.h>

// The saved setup of a JACK device is written again when the device plays on other channels than were saved, as
// after it looked at its connections before the server showed them. It is left alone for another type or device,
// and when a list that differs reads empty or default now: the server may not have shown its connections yet.
TEST (JackSavedSetup, WrittenAgainOnlyForChannelsTheJackDeviceFound)
{
    const struct
    {
        const char* what;
        const char* saved; // the attributes of JUCE's DEVICESETUP
        const char* type;
        const char* device;  // the output device open now; the input device is "system" when there are inputs
        const char* outputs; // nullptr: the default channels
        const char* inputs;
        bool outdated;
    } cases[] = {
        {"no output saved, the pair found since", R"(deviceType="JACK" audioOutputDeviceName="system"
            audioDeviceOutChans="0")",
         "JACK", "system", "11", nullptr, true},
        {"one output saved, the pair found since", R"(deviceType="JACK" audioOutputDeviceName="system"
            audioDeviceOutChans="1")",
         "JACK", "system", "11", nullptr, true},
        {"saved as found", R"(deviceType="JACK" audioOutputDeviceName="system" audioDeviceOutChans="11")", "JACK",
         "system", "11", nullptr, false},
        {"found none yet", R"(deviceType="JACK" audioOutputDeviceName="system" audioDeviceOutChans="11")", "JACK",
         "system", "0", nullptr, false},
        {"default channels now", R"(deviceType="JACK" audioOutputDeviceName="system" audioDeviceOutChans="11")", "JACK",
         "system", nullptr, nullptr, false},
        {"inputs found since", R"(deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
            audioDeviceOutChans="11" audioDeviceInChans="0")",
         "JACK", "system", "11", "11", true},
        {"outputs found, inputs not yet", R"(deviceType="JACK" audioOutputDeviceName="system"
            audioInputDeviceName="system" audioDeviceOutChans="0" audioDeviceInChans="11")",
         "JACK", "system", "11", "0", false},
        {"another device saved", R"(deviceType="JACK" audioOutputDeviceName="card" audioDeviceOutChans="0")", "JACK",
         "system", "11", nullptr, false},
        {"another type saved", R"(deviceType="ALSA" audioOutputDeviceName="system" audioDeviceOutChans="0")", "JACK",
         "system", "11", nullptr, false},
        {"ALSA", R"(deviceType="ALSA" audioOutputDeviceName="system" audioDeviceOutChans="0")", "ALSA", "system", "11",
         nullptr, false},
    };

    for (const auto& c : cases)
    {
        const auto saved = juce::parseXML (juce::String ("<DEVICESETUP ") + c.saved + "/>");
        ASSERT_NE (saved, nullptr) << c.what;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = c.device;
        setup.useDefaultOutputChannels = c.outputs == nullptr;
        if (c.outputs != nullptr)
            setup.outputChannels.parseString (c.outputs, 2);
        setup.useDefaultInputChannels = c.inputs == nullptr;
        if (c.inputs != nullptr)
        {
            setup.inputDeviceName = "system";
            setup.inputChannels.parseString (c.inputs, 2);
        }
        EXPECT_EQ (tembrel::jack::savedChannelsOutdated (*saved, c.type, setup), c.outdated) << c.what;
    }
}
