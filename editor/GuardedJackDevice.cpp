#include "GuardedJackDevice.h"

namespace tembrel::jack
{
GuardedDevice::GuardedDevice (std::unique_ptr<juce::AudioIODevice> device,
                              std::shared_ptr<juce::AudioIODeviceType> deviceType, std::chrono::milliseconds limitToUse)
    : juce::AudioIODevice (device->getName(), device->getTypeName()), jack (std::move (device)),
      type (std::move (deviceType)), limit (limitToUse)
{
}

GuardedDevice::~GuardedDevice()
{
    if (jack != nullptr && stopAndAsk())
        jack.reset();
}

bool GuardedDevice::stopAndAsk()
{
    // JUCE's device swaps its callback under the lock that its audio thread takes for each block; that thread waits
    // on the server outside it, so the audio is let go of whatever the server does.
    jack->stop();
    if (askServer (limit) == ServerAnswer::answered)
        return true;

    juce::Logger::writeToLog ("JACK server gave no answer within " + juce::String ((int) limit.count()) +
                              " ms: its device \"" + getName() + "\" is left open");
    lastError = "JACK server gave no answer";
    // Never deleted: the client calls the device (and it its type) for as long as the server keeps it.
    struct LeftToTheServer
    {
        std::unique_ptr<juce::AudioIODevice> device;
        std::shared_ptr<juce::AudioIODeviceType> type;
    };
    new LeftToTheServer{std::move (jack), type};
    return false;
}

void GuardedDevice::close()
{
    if (jack == nullptr)
        return;
    if (!jack->isOpen())
        jack->stop();
    else if (stopAndAsk())
        jack->close();
}

juce::String GuardedDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                  double sampleRate, int bufferSizeSamples)
{
    return jack != nullptr ? jack->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples) : lastError;
}

void GuardedDevice::start (juce::AudioIODeviceCallback* callback)
{
    if (jack != nullptr)
        jack->start (callback);
}

void GuardedDevice::stop()
{
    if (jack != nullptr)
        jack->stop();
}

juce::String GuardedDevice::getLastError() { return jack != nullptr ? jack->getLastError() : lastError; }

// Once JUCE's device is left to the server, this one is closed and has nothing to offer.
juce::StringArray GuardedDevice::getOutputChannelNames()
{
    return jack ? jack->getOutputChannelNames() : juce::StringArray();
}
juce::StringArray GuardedDevice::getInputChannelNames()
{
    return jack ? jack->getInputChannelNames() : juce::StringArray();
}
juce::Array<double> GuardedDevice::getAvailableSampleRates()
{
    return jack ? jack->getAvailableSampleRates() : juce::Array<double>();
}
juce::Array<int> GuardedDevice::getAvailableBufferSizes()
{
    return jack ? jack->getAvailableBufferSizes() : juce::Array<int>();
}
int GuardedDevice::getDefaultBufferSize() { return jack ? jack->getDefaultBufferSize() : 0; }
bool GuardedDevice::isOpen() { return jack && jack->isOpen(); }
bool GuardedDevice::isPlaying() { return jack && jack->isPlaying(); }
int GuardedDevice::getCurrentBufferSizeSamples() { return jack ? jack->getCurrentBufferSizeSamples() : 0; }
double GuardedDevice::getCurrentSampleRate() { return jack ? jack->getCurrentSampleRate() : 0.0; }
int GuardedDevice::getCurrentBitDepth() { return jack ? jack->getCurrentBitDepth() : 0; }
juce::BigInteger GuardedDevice::getActiveOutputChannels() const
{
    return jack ? jack->getActiveOutputChannels() : juce::BigInteger();
}
juce::BigInteger GuardedDevice::getActiveInputChannels() const
{
    return jack ? jack->getActiveInputChannels() : juce::BigInteger();
}
int GuardedDevice::getOutputLatencyInSamples() { return jack ? jack->getOutputLatencyInSamples() : 0; }
int GuardedDevice::getInputLatencyInSamples() { return jack ? jack->getInputLatencyInSamples() : 0; }
int GuardedDevice::getXRunCount() const noexcept { return jack ? jack->getXRunCount() : 0; }
} // namespace tembrel::jack
