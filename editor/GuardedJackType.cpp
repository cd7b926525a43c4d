/*
 * Wraps JUCE's JACK device type so that scanning and making a device go ahead only after the
 * server probe answers within the limit. Device names are cached from the last scan the server
 * answered. Each device made is wrapped in a GuardedDevice, which shares ownership of JUCE's type.
 * Change notices from JUCE's type are passed on to this type's own listeners. `guardJack` swaps
 * this type into a device manager, closing a current JACK device first and reopening it
 * afterwards.
 */
#include "GuardedJackType.h"

#include "GuardedJackDevice.h"

namespace tembrel::jack
{
namespace
{
    const juce::String jackTypeName{"JACK"};
} // namespace

GuardedType::GuardedType (std::unique_ptr<juce::AudioIODeviceType> jackType, std::chrono::milliseconds limitToUse)
    : juce::AudioIODeviceType (jackTypeName), jack (std::move (jackType)), limit (limitToUse)
{
    jack->addListener (this);
}

GuardedType::~GuardedType() { jack->removeListener (this); }

bool GuardedType::serverAnswers() const { return askServer (limit) == ServerAnswer::answered; }

void GuardedType::scanForDevices()
{
    // Both lists are cleared before asking the server, so a silent server leaves them empty and
    // `createDevice` then refuses every name.
    inputNames.clear();
    outputNames.clear();
    if (!serverAnswers())
        return;

    jack->scanForDevices();
    inputNames = jack->getDeviceNames (true);
    outputNames = jack->getDeviceNames (false);
}

juce::StringArray GuardedType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int GuardedType::getDefaultDeviceIndex (bool) const { return 0; }

int GuardedType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // JUCE's type numbers its devices in its own lists, which are these unless the last scan found no server.
    if ((asInput ? inputNames : outputNames).isEmpty())
        return -1;
    // A device not made by this type, or one already left to the server, has no index here.
    const auto* guarded = dynamic_cast<GuardedDevice*> (device);
    return guarded != nullptr && guarded->unguarded() != nullptr
               ? jack->getIndexOfDevice (guarded->unguarded(), asInput)
               : -1;
}

bool GuardedType::hasSeparateInputsAndOutputs() const { return jack->hasSeparateInputsAndOutputs(); }

juce::AudioIODevice* GuardedType::createDevice (const juce::String& outputDeviceName,
                                                const juce::String& inputDeviceName)
{
    // A name from neither of the last lists is refused without asking the server; a match on
    // either name is enough to go on.
    if (!outputNames.contains (outputDeviceName) && !inputNames.contains (inputDeviceName))
        return nullptr;
    if (!serverAnswers())
        return nullptr;
    auto device = juce::rawToUniquePtr (jack->createDevice (outputDeviceName, inputDeviceName));
    return device != nullptr ? new GuardedDevice (std::move (device), jack, limit) : nullptr;
}

// JUCE's JACK devices tell their type when their connections change; the device manager listens to this one.
void GuardedType::audioDeviceListChanged() { callDeviceChangeListeners(); }

bool guardJack (juce::AudioDeviceManager& manager, std::chrono::milliseconds limit)
{
    juce::AudioIODeviceType* unguarded = nullptr;
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == jackTypeName)
            unguarded = type;
    if (unguarded == nullptr || dynamic_cast<GuardedType*> (unguarded) != nullptr)
        return false;

    auto jack = juce::rawToUniquePtr (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (jack == nullptr)
        return false;

    // The open device belongs to the type that made it, which goes: it is closed first and opened again after.
    const auto reopen =
        manager.getCurrentAudioDeviceType() == jackTypeName && manager.getCurrentAudioDevice() != nullptr;
    // The setup is read before closing so that the reopen uses the same device names and settings.
    const auto setup = manager.getAudioDeviceSetup();
    if (reopen)
        manager.closeAudioDevice();

    manager.removeAudioDeviceType (unguarded);
    auto guarded = std::make_unique<GuardedType> (std::move (jack), limit);
    // The scan runs before the manager gets the type, so the lists are already filled when the
    // manager first asks for them.
    guarded->scanForDevices();
    manager.addAudioDeviceType (std::move (guarded));

    if (reopen)
    {
        // `false` keeps this reopen from being recorded as the user's own device choice.
        const auto error = manager.setAudioDeviceSetup (setup, false);
        if (error.isNotEmpty())
            juce::Logger::writeToLog ("JACK device not opened again: " + error);
    }
    return true;
}
} // namespace tembrel::jack
