// tembrel-jack-probe: asks the JACK server this process reaches (JACK_DEFAULT_SERVER, or the default server) for
// a client, never starting a server, and says by its exit status what it found. The standalone program runs it
// beside itself before JUCE's JACK type may open a client, and ends it when no answer comes in time: a client of a
// server that is stopped or hung waits for it for ever. libjack is loaded at run time, so the probe runs (and
// says so) where JACK is not installed.
//
// Exit status: 0 the server took the client, 1 no server under that name, 2 no libjack.

#include <jack/types.h>

#include <dlfcn.h>

#include <initializer_list>

namespace
{
using ClientOpen = jack_client_t* (*) (const char*, jack_options_t, jack_status_t*, ...);
using ClientClose = int (*) (jack_client_t*);
using SetMessageFunction = void (*) (void (*) (const char*));

// libjack's own messages ("Cannot connect to server socket") say nothing the exit status does not.
void quiet (const char*) {}

template <typename Function> Function find (void* library, const char* name)
{
    return reinterpret_cast<Function> (dlsym (library, name));
}
} // namespace

int main()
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

    clientClose (client);
    return 0;
}
