#pragma once

#include "plugin/JackServerCheck.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace tembrel::jack
{
/** A device of JUCE's JACK type behind the server check. JUCE's device waits for the server's answer, for as long
    as it takes, when it closes (jack_deactivate) and when it goes (jack_client_close), on the message thread: the
    program would hang as the user picks another device or quits. This one stops the audio first, which needs no
    answer, and asks the probe: when the server gives none within the limit, JUCE's device is left as it stands and
    never deleted, its client ending with the process or the server. Everything else is JUCE's device's. */
class GuardedDevice final : public juce::AudioIODevice
{
public:
    /** `type` made `device`; JUCE's device tells it when its connections change, so it stays while the device does. */
    GuardedDevice (std::unique_ptr<juce::AudioIODevice> device, std::shared_ptr<juce::AudioIODeviceType> type,
                   std::chrono::milliseconds limit);
    ~GuardedDevice() override;

    /** JUCE's device, or nullptr once it was left to a server that gave no answer. */
    juce::AudioIODevice* unguarded() const { return jack.get(); }

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override;

private:
    std::unique_ptr<juce::AudioIODevice> jack;
    std::shared_ptr<juce::AudioIODeviceType> type;
    std::chrono::milliseconds limit;
    juce::String lastError;

    /** Stops the audio; true when the server answers, so that JUCE's device may close. Otherwise the device is left
        to the process. */
    bool stopAndAsk();

    JUCE_DECLARE_NON_COPYABLE (GuardedDevice)
};
} // namespace tembrel::jack
