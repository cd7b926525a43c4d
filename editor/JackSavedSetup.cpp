#include "JackSavedSetup.h"

#include <optional>

namespace tembrel::jack
{
namespace
{
    /** A channel list as JUCE saves it: none when the device's default channels are used. */
    std::optional<juce::String> savedList (const juce::XmlElement& saved, const char* attribute)
    {
        if (!saved.hasAttribute (attribute))
            return std::nullopt;
        return saved.getStringAttribute (attribute);
    }

    std::optional<juce::String> currentList (const juce::BigInteger& channels, bool useDefault)
    {
        if (useDefault)
            return std::nullopt;
        return channels.toString (2);
    }

    /** True for no list (the default channels) as for a list of no channel. */
    bool isEmptyList (const std::optional<juce::String>& list)
    {
        juce::BigInteger channels;
        if (list)
            channels.parseString (*list, 2);
        return channels.isZero();
    }
} // namespace

bool savedChannelsOutdated (const juce::XmlElement& saved, const juce::String& type,
                            const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    if (type != "JACK" || saved.getStringAttribute ("deviceType") != type ||
        saved.getStringAttribute ("audioOutputDeviceName") != setup.outputDeviceName ||
        saved.getStringAttribute ("audioInputDeviceName") != setup.inputDeviceName)
        return false;

    bool differs = false;
    for (const auto& [attribute, channels, useDefault] :
         {std::tuple{"audioDeviceOutChans", setup.outputChannels, setup.useDefaultOutputChannels},
          std::tuple{"audioDeviceInChans", setup.inputChannels, setup.useDefaultInputChannels}})
    {
        const auto before = savedList (saved, attribute);
        const auto now = currentList (channels, useDefault);
        if (before == now)
            continue;
        // A list that reads empty may be one whose connections the server has not shown yet.
        if (isEmptyList (now))
            return false;
        differs = true;
    }
    return differs;
}

bool saveActiveChannels (juce::AudioDeviceManager& manager)
{
    const auto saved = manager.createStateXml();
    if (saved == nullptr ||
        !savedChannelsOutdated (*saved, manager.getCurrentAudioDeviceType(), manager.getAudioDeviceSetup()))
        return false;

    // JUCE writes its saved setup afresh from the current one only when it opens a device or the MIDI choice changes;
    // opening the device again would make its connections anew, and read them too early again. An input enabled
    // under no identifier opens nothing and changes nothing, and has the setup written.
    manager.setMidiInputDeviceEnabled ({}, true);
    return true;
}
} // namespace tembrel::jack
