#pragma once

#include <juce_core/juce_core.h>

#include <jack/types.h>

#include <chrono>
#include <thread>

namespace tembrel::test
{
/** A client of the JACK server this process reaches whose every cycle takes `cycleTime`, as a client held up on a
    loaded machine: the server runs its cycles on, but switches to a changed graph (a new connection, say) only once
    the client has finished, so a change shows to the clients that long after they are told of it. The client goes
    with the object; `ready` says whether it joined the server. */
class SlowJackClient
{
public:
    explicit SlowJackClient (std::chrono::milliseconds cycleTime) : time (cycleTime)
    {
        if (!library.open ("libjack.so.0") && !library.open ("libjack.so"))
            return;

        using ClientOpen = jack_client_t* (*) (const char*, jack_options_t, jack_status_t*, ...);
        using PortRegister = jack_port_t* (*) (jack_client_t*, const char*, const char*, unsigned long, unsigned long);
        using SetProcess = int (*) (jack_client_t*, JackProcessCallback, void*);
        using Activate = int (*) (jack_client_t*);
        const auto clientOpen = (ClientOpen) library.getFunction ("jack_client_open");
        const auto portRegister = (PortRegister) library.getFunction ("jack_port_register");
        const auto setProcess = (SetProcess) library.getFunction ("jack_set_process_callback");
        const auto activate = (Activate) library.getFunction ("jack_activate");
        clientClose = (ClientClose) library.getFunction ("jack_client_close");
        if (clientOpen == nullptr || portRegister == nullptr || setProcess == nullptr || activate == nullptr ||
            clientClose == nullptr)
            return;

        jack_status_t status{};
        client = clientOpen ("TembrelTestSlowClient", JackNoStartServer, &status);
        if (client == nullptr)
            return;

        joined = portRegister (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0) != nullptr &&
                 setProcess (client, process, this) == 0 && activate (client) == 0;
    }

    ~SlowJackClient()
    {
        if (client != nullptr)
            clientClose (client);
    }

    bool ready() const { return joined; }

private:
    using ClientClose = int (*) (jack_client_t*);

    static int process (jack_nframes_t, void* self)
    {
        std::this_thread::sleep_for (static_cast<SlowJackClient*> (self)->time);
        return 0;
    }

    std::chrono::milliseconds time;
    juce::DynamicLibrary library;
    ClientClose clientClose = nullptr;
    jack_client_t* client = nullptr;
    bool joined = false;

    JUCE_DECLARE_NON_COPYABLE (SlowJackClient)
};
} // namespace tembrel::test
