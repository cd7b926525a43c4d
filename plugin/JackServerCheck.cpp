#include "JackServerCheck.h"

#include <juce_core/juce_core.h>

#include <jack/types.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace tembrel::jack
{
namespace
{
    // The server name this process uses once its server has been left out; no JACK server is started under it.
    constexpr const char* noServerName = "tembrel-silent-server-left-out";

    using ClientOpen = jack_client_t* (*) (const char*, jack_options_t, jack_status_t*, ...);
    using ClientClose = int (*) (jack_client_t*);

    /** libjack, loaded at run time only (the program starts where JACK is not installed), and kept loaded. */
    struct Library
    {
        juce::DynamicLibrary library;
        ClientOpen clientOpen = nullptr;
        ClientClose clientClose = nullptr;

        Library()
        {
            if (!library.open ("libjack.so.0") && !library.open ("libjack.so"))
                return;
            clientOpen = (ClientOpen) library.getFunction ("jack_client_open");
            clientClose = (ClientClose) library.getFunction ("jack_client_close");
        }

        bool loaded() const { return clientOpen != nullptr && clientClose != nullptr; }
    };

    const Library& jackLibrary()
    {
        static const Library library;
        return library;
    }
} // namespace

ServerAnswer askServer (std::chrono::milliseconds limit)
{
    const auto& jack = jackLibrary();
    if (!jack.loaded())
        return ServerAnswer::absent;

    // The question is asked by a child process: libjack holds a lock of its own process for as long as a client
    // waits to open, so a thread left waiting would stop every later JACK client of this process too. The child
    // only opens (and closes) a client, then leaves without running anything of the parent's at exit.
    const auto child = fork();
    if (child < 0)
        return ServerAnswer::absent;

    if (child == 0)
    {
        jack_status_t status{};
        auto* client = jack.clientOpen ("TembrelServerCheck", JackNoStartServer, &status);
        if (client != nullptr)
            jack.clientClose (client);
        _exit (client != nullptr ? 0 : 1);
    }

    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid (child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() >= end)
        {
            kill (child, SIGKILL);
            waitpid (child, nullptr, 0);
            return ServerAnswer::silent;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return WIFEXITED (status) && WEXITSTATUS (status) == 0 ? ServerAnswer::answered : ServerAnswer::absent;
}

bool leaveOutSilentServer (std::chrono::milliseconds limit)
{
    if (askServer (limit) != ServerAnswer::silent)
        return false;

    const auto* name = std::getenv ("JACK_DEFAULT_SERVER");
    juce::Logger::writeToLog (juce::String ("JACK server \"") + (name != nullptr ? name : "default") +
                              "\" gave no answer within " + juce::String ((int) limit.count()) +
                              " ms: the program starts without JACK");
    setenv ("JACK_DEFAULT_SERVER", noServerName, 1);
    return true;
}
} // namespace tembrel::jack
