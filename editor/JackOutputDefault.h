#pragma once

#include "editor/JackChannelRefresh.h"
#include "plugin/JackServerCheck.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <optional>
#include <vector>

namespace tembrel::jack
{
/** One port that a JACK client can send audio to, as the server lists them. */
struct InputPort
{
    juce::String name; // "client:port"
    bool physical = false;
    bool audio = false;
};

/** An output device of JUCE's JACK type (a client of the server) and the channels to open on it, numbered as
    JUCE numbers them: the client's ports that take a signal, in the server's order, audio or not. */
struct Output
{
    juce::String client;
    juce::BigInteger channels;
};

/** The first physical output pair: the client of the first physical audio port and its first two physical audio
    ports (one where it has only one). Nothing when the server has no physical audio output. */
std::optional<Output> firstPhysicalOutputPair (const std::vector<InputPort>& ports);

/** The server's ports that take a signal, in its order; empty when no JACK server (or no libjack) is there, or when
    the server gives no answer within `limit`. `failure`, when given, says why the list could not be read (empty
    when it was read, also when it is empty). */
std::vector<InputPort> listInputPorts (std::chrono::milliseconds limit = serverAnswerLimit,
                                       juce::String* failure = nullptr);

/** What the device manager holds when the choice is looked at. */
struct DeviceState
{
    juce::String type;
    bool defaultOutputChannels = true; // no output channels saved or chosen
    bool outputOpen = false;
    bool chosenBefore = false; // saved or chosen settings exist
};

/** Whether to open the first physical output pair: only for JACK without saved output channels, when the type has
    just been chosen, or at start when nothing was chosen before or no output opened. An output device the user
    picks afterwards stays as picked. */
bool wantsPhysicalOutputs (const DeviceState& state, bool typeJustChosen);

/** Keeps JACK from starting without an output: when the device manager turns to JACK (or starts on it) without
    saved output channels, it opens the first physical output pair, which is then saved like a choice of the
    user. Whatever JACK device opens, its connected outputs play (see ChannelRefresh). A server that could not be
    asked for its ports (held up for a moment, as on a loaded machine) is asked again a few times, a second apart;
    each failure is written to the log. Message thread only. */
class OutputDefault final : private juce::ChangeListener, private juce::Timer
{
public:
    explicit OutputDefault (juce::AudioDeviceManager& manager);
    ~OutputDefault() override;

private:
    juce::AudioDeviceManager& manager;
    juce::String lastType;
    ChannelRefresh refresh;
    int triesLeft = 0;

    DeviceState state() const;
    void openPhysicalOutputs();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (OutputDefault)
};
} // namespace tembrel::jack
