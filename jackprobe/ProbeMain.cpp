// tembrel-jack-probe: asks the JACK server this process reaches (JACK_DEFAULT_SERVER, or the default server) for
// a client, never starting a server, and says by its exit status what it found. The standalone program runs it
// beside itself before JUCE's JACK type may open a client, and ends it when no answer comes in time: a client of a
// server that is stopped or hung waits for it for ever. libjack is loaded at run time, so the probe runs (and
// says so) where JACK is not installed.
//
// Exit status: 0 the server took the client, 1 no server under that name, 2 no libjack.
//
// `tembrel-jack-probe refresh` then also tells every client of the server to look at its ports' connections again:
// the probe's client is activated, which returns once the server runs a cycle with it (every connection made before
// then shows from that cycle on), and connects its own two ports and parts them. Every client is told of that
// connection, JUCE's JACK device too, which then finds its connections as they are. Exit status 3: the server
// would not take the probe's ports, activation or connection.

#include <jack/types.h>

#include <dlfcn.h>

#include <cstring>
#include <initializer_list>

namespace
{
using ClientOpen = jack_client_t* (*) (const char*, jack_options_t, jack_status_t*, ...);
using ClientClose = int (*) (jack_client_t*);
using SetMessageFunction = void (*) (void (*) (const char*));
using PortRegister = jack_port_t* (*) (jack_client_t*, const char*, const char*, unsigned long, unsigned long);
using PortName = const char* (*) (const jack_port_t*);
using Activate = int (*) (jack_client_t*);
using Connect = int (*) (jack_client_t*, const char*, const char*);

// libjack's own messages ("Cannot connect to server socket") say nothing the exit status does not.
void quiet (const char*) {}

template <typename Function> Function find (void* library, const char* name)
{
    return reinterpret_cast<Function> (dlsym (library, name));
}

/** Makes and parts a connection between two ports of the client, once the server runs a cycle with it. */
bool connectAndPart (void* library, jack_client_t* client)
{
    const auto portRegister = find<PortRegister> (library, "jack_port_register");
    const auto portName = find<PortName> (library, "jack_port_name");
    const auto activate = find<Activate> (library, "jack_activate");
    const auto connect = find<Connect> (library, "jack_connect");
    const auto disconnect = find<Connect> (library, "jack_disconnect");
    if (portRegister == nullptr || portName == nullptr || activate == nullptr || connect == nullptr ||
        disconnect == nullptr)
        return false;

    auto* out = portRegister (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    auto* in = portRegister (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (out == nullptr || in == nullptr || activate (client) != 0)
        return false;

    return connect (client, portName (out), portName (in)) == 0 &&
           disconnect (client, portName (out), portName (in)) == 0;
}
} // namespace

int main (int argc, char** argv)
{
    void* library = dlopen ("libjack.so.0", RTLD_NOW);
    if (library == nullptr)
        library = dlopen ("libjack.so", RTLD_NOW);
    if (library == nullptr)
        return 2;

    const auto clientOpen = find<ClientOpen> (library, "jack_client_open");
    const auto clientClose = find<ClientClose> (library, "jack_client_close");
    if (clientOpen == nullptr || clientClose == nullptr)
        return 2;

    for (const auto* setter : {"jack_set_error_function", "jack_set_info_function"})
        if (const auto set = find<SetMessageFunction> (library, setter))
            set (quiet);

    jack_status_t status{};
    auto* client = clientOpen ("TembrelServerCheck", JackNoStartServer, &status);
    if (client == nullptr)
        return 1;

    const auto refresh = argc > 1 && std::strcmp (argv[1], "refresh") == 0;
    const auto done = !refresh || connectAndPart (library, client);
    clientClose (client);
    return done ? 0 : 3;
}
