/*
 * Picks a default JACK output when the device manager turns to JACK with no saved output channels.
 * listInputPorts first checks through askServer that a server answers, then lists the server's
 * input ports with a libjack loaded at run time. firstPhysicalOutputPair turns that list into a
 * client name and a channel mask, and OutputDefault writes them into the manager's setup.
 * OutputDefault checks at construction and on each manager change, using wantsPhysicalOutputs over
 * a DeviceState snapshot. A listing that fails for any reason but an absent server is retried up
 * to two times, a second apart, through the timer.
 */
#include "JackOutputDefault.h"

#include <jack/types.h>

#include <cstring>

namespace tembrel::jack
{
namespace
{
    const juce::String jackTypeName{"JACK"};
    const juce::String noServerText{"no JACK server is running"};

    // Takes the part before the first colon, so "system:playback_1" gives "system"; a name with no
    // colon stays whole.
    juce::String clientOf (const juce::String& portName) { return portName.upToFirstOccurrenceOf (":", false, false); }
} // namespace

std::optional<Output> firstPhysicalOutputPair (const std::vector<InputPort>& ports)
{
    // The client of the first physical audio port in server order decides which client's ports are
    // counted below.
    const auto first = std::find_if (ports.begin(), ports.end(), [] (const auto& p) { return p.physical && p.audio; });
    if (first == ports.end())
        return std::nullopt;

    Output output{clientOf (first->name), {}};
    int channel = 0;
    int chosen = 0;

    // Channel numbers count every port of the chosen client, audio or not, and skip other clients'
    // ports. Example: the client lists a (physical audio), b (not audio), c (physical audio), d
    // (physical audio); the bits set are 0 and 2, and d is skipped because two were already
    // chosen.
    for (const auto& port : ports)
    {
        if (clientOf (port.name) != output.client)
            continue;

        if (port.physical && port.audio && chosen < 2)
        {
            output.channels.setBit (channel);
            ++chosen;
        }

        ++channel;
    }

    return output;
}

std::vector<InputPort> listInputPorts (std::chrono::milliseconds limit, juce::String* failure)
{
    // Failures return an empty list together with a reason, so callers tell a failed read from an
    // empty one by the text alone.
    const auto failed = [failure] (const juce::String& why)
    {
        if (failure != nullptr)
            *failure = why;
        return std::vector<InputPort>{};
    };

    // The list is read by a client of this process, which would wait for a server that does not answer.
    switch (askServer (limit))
    {
        case ServerAnswer::answered:
            break;
        case ServerAnswer::absent:
            return failed (noServerText);
        case ServerAnswer::silent:
            return failed ("the JACK server gave no answer within " + juce::String ((int) limit.count()) + " ms");
        case ServerAnswer::unknown:
            return failed ("the JACK server could not be asked (its probe is missing or failed)");
    }

    // libjack is loaded only here and by JUCE's JACK type, so the program starts where JACK is not installed.
    juce::DynamicLibrary library;
    // The versioned library name is tried first, then the unversioned one.
    if (!library.open ("libjack.so.0") && !library.open ("libjack.so"))
        return failed ("libjack could not be loaded");

    using ClientOpen = jack_client_t* (*) (const char*, jack_options_t, jack_status_t*, ...);
    using ClientClose = int (*) (jack_client_t*);
    using GetPorts = const char** (*) (jack_client_t*, const char*, const char*, unsigned long);
    using PortByName = jack_port_t* (*) (jack_client_t*, const char*);
    using PortFlags = int (*) (const jack_port_t*);
    using PortType = const char* (*) (const jack_port_t*);
    using Free = void (*) (void*);

    const auto clientOpen = (ClientOpen) library.getFunction ("jack_client_open");
    const auto clientClose = (ClientClose) library.getFunction ("jack_client_close");
    const auto getPorts = (GetPorts) library.getFunction ("jack_get_ports");
    const auto portByName = (PortByName) library.getFunction ("jack_port_by_name");
    const auto portFlags = (PortFlags) library.getFunction ("jack_port_flags");
    const auto portType = (PortType) library.getFunction ("jack_port_type");
    const auto jackFree = (Free) library.getFunction ("jack_free");

    if (clientOpen == nullptr || clientClose == nullptr || getPorts == nullptr || portByName == nullptr ||
        portFlags == nullptr || portType == nullptr || jackFree == nullptr)
        return failed ("libjack lacks a function the port list needs");

    jack_status_t status{};
    // JackNoStartServer keeps this listing from launching a server of its own.
    auto* client = clientOpen ("TembrelPortList", JackNoStartServer, &status);
    if (client == nullptr)
        return failed ("the JACK server refused a client (status 0x" + juce::String::toHexString ((int) status) + ")");

    std::vector<InputPort> ports;

    // JackPortIsInput selects ports that take a signal, which are this program's outputs. A null
    // array leaves the list empty with no failure set.
    if (const auto** names = getPorts (client, nullptr, nullptr, JackPortIsInput))
    {
        for (auto** name = names; *name != nullptr; ++name)
        {
            if (const auto* port = portByName (client, *name))
            {
                const auto* type = portType (port);
                // A port counts as audio only when its type string equals the default audio type;
                // a null type counts as not audio.
                ports.push_back ({juce::String::fromUTF8 (*name), (portFlags (port) & JackPortIsPhysical) != 0,
                                  type != nullptr && std::strcmp (type, JACK_DEFAULT_AUDIO_TYPE) == 0});
            }
        }

        // The name array returned by jack_get_ports is released with libjack's own free.
        jackFree (names);
    }

    // The client is closed here, before the library handle goes out of scope at the end of this
    // function.
    clientClose (client);
    return ports;
}

bool wantsPhysicalOutputs (const DeviceState& state, bool typeJustChosen)
{
    if (state.type != jackTypeName || !state.defaultOutputChannels)
        return false;

    // Example: JACK with default channels, settings chosen before and an output open gives false
    // at start but true right after the type was picked; non-JACK types or saved channels always
    // give false.
    return typeJustChosen || !state.chosenBefore || !state.outputOpen;
}

OutputDefault::OutputDefault (juce::AudioDeviceManager& managerToUse) : manager (managerToUse), refresh (managerToUse)
{
    // Recording the starting type lets the change callback treat only a later switch as newly
    // chosen.
    lastType = manager.getCurrentAudioDeviceType();

    if (wantsPhysicalOutputs (state(), false))
    {
        // Two retries are allowed after this first attempt.
        triesLeft = 2;
        openPhysicalOutputs();
    }

    manager.addChangeListener (this);
}

OutputDefault::~OutputDefault()
{
    // The timer is stopped first so no retry runs while the object is torn down.
    stopTimer();
    manager.removeChangeListener (this);
}

DeviceState OutputDefault::state() const
{
    const auto setup = manager.getAudioDeviceSetup();
    const auto* device = manager.getCurrentAudioDevice();

    DeviceState s;
    s.type = manager.getCurrentAudioDeviceType();
    s.defaultOutputChannels = setup.useDefaultOutputChannels;
    // An output counts as open only with a named output device and at least one active channel.
    s.outputOpen =
        device != nullptr && setup.outputDeviceName.isNotEmpty() && !device->getActiveOutputChannels().isZero();
    // The manager gives no state XML when no explicit settings were saved or chosen.
    s.chosenBefore = manager.createStateXml() != nullptr;
    return s;
}

void OutputDefault::openPhysicalOutputs()
{
    juce::String failure;
    const auto output = firstPhysicalOutputPair (listInputPorts (serverAnswerLimit, &failure));
    if (failure.isNotEmpty())
    {
        // Where no server runs there is nothing to wait for.
        const bool again = triesLeft > 0 && failure != noServerText;
        juce::Logger::writeToLog ("JACK outputs: the server's ports could not be listed: " + failure +
                                  (again ? "; asked again in a second" : ""));
        if (again)
        {
            --triesLeft;
            startTimer (1000);
        }
        return;
    }
    // A server with no physical audio output leaves the setup untouched.
    if (!output)
        return;

    // The type lists the clients it saw when it last looked; a server started since then is looked at again.
    if (auto* type = manager.getCurrentDeviceTypeObject())
        if (!type->getDeviceNames (false).contains (output->client))
            type->scanForDevices();

    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = output->client;
    setup.outputChannels = output->channels;
    // Explicit channels make wantsPhysicalOutputs return false later, so a later change or retry
    // does not redo this choice.
    setup.useDefaultOutputChannels = false;
    // Passing true marks the device as chosen, so it is saved like a user's choice.
    manager.setAudioDeviceSetup (setup, true);
}

void OutputDefault::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto type = manager.getCurrentAudioDeviceType();
    const auto typeJustChosen = type != lastType;
    lastType = type;

    if (typeJustChosen && wantsPhysicalOutputs (state(), true))
    {
        // Each new switch to JACK gets a fresh budget of two retries.
        triesLeft = 2;
        openPhysicalOutputs();
    }
}

void OutputDefault::timerCallback()
{
    // The timer acts as a one-shot; a failed retry starts it again.
    stopTimer();
    // Only while nothing was chosen since: an output the user picked meanwhile stays.
    if (wantsPhysicalOutputs (state(), false))
        openPhysicalOutputs();
}
} // namespace tembrel::jack
