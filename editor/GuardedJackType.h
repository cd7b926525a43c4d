#pragma once

#include "plugin/JackServerCheck.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace tembrel::jack
{
/** JUCE's JACK device type behind the server check. JUCE's type opens a client of the server whenever it scans
    (each time the audio settings open, for one) and for every device it makes, on the message thread, and such a
    client waits for a server that does not answer for as long as it takes. This type lets JUCE's do either only
    once the probe found that the server answers: a server that has stopped answering costs a wait of at most the
    limit, then lists no devices and opens none. The devices are JUCE's own behind a `GuardedDevice`, which lets go
    of one whose server has stopped answering. */
class GuardedType final : public juce::AudioIODeviceType, private juce::AudioIODeviceType::Listener
{
public:
    explicit GuardedType (std::unique_ptr<juce::AudioIODeviceType> jack,
                          std::chrono::milliseconds limit = serverAnswerLimit);
    ~GuardedType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

private:
    std::shared_ptr<juce::AudioIODeviceType> jack; // shared with the devices it made
    std::chrono::milliseconds limit;
    juce::StringArray inputNames, outputNames; // JUCE's lists after the last scan that the server answered

    bool serverAnswers() const;
    void audioDeviceListChanged() override;

    JUCE_DECLARE_NON_COPYABLE (GuardedType)
};

/** Puts the guarded type in place of JUCE's JACK type in `manager`, and opens a JACK device that is open again
    from the guarded one, with the same setup. False when the manager has no JACK type, or already the guarded
    one. Message thread only. */
bool guardJack (juce::AudioDeviceManager& manager, std::chrono::milliseconds limit = serverAnswerLimit);
} // namespace tembrel::jack
