#include "JackServerCheck.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tembrel::jack
{
namespace
{
    // The server name this process uses once its server has been left out; no JACK server is started under it.
    constexpr const char* noServerName = "tembrel-silent-server-left-out";

    constexpr const char* probeName = "tembrel-jack-probe";

    using Clock = std::chrono::steady_clock;

    /** Waits until the child has ended or `end` has come; false when it still runs then. `status` is its wait
        status, -1 when there is none to be had. */
    bool waitUntilEnded (pid_t child, Clock::time_point end, int& status)
    {
        for (;;)
        {
            const auto reaped = waitpid (child, &status, WNOHANG);
            if (reaped == child)
                return true;
            if (reaped < 0 && errno != EINTR)
            {
                status = -1;
                return true;
            }
            if (Clock::now() >= end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    /** Ends a probe that gave no answer: asked with TERM, killed when it is still there a moment later. */
    void stopProbe (pid_t child)
    {
        constexpr auto grace = std::chrono::milliseconds (500);
        int status = 0;
        kill (child, SIGTERM);
        if (waitUntilEnded (child, Clock::now() + grace, status))
            return;
        kill (child, SIGKILL);
        waitUntilEnded (child, Clock::now() + grace, status);
    }

    /** Starts the probe with this process's environment (its JACK server name) and a clean signal state: the
        program may block or ignore signals that the probe must take. */
    std::optional<pid_t> startProbe (const juce::File& probe)
    {
        auto path = probe.getFullPathName().toStdString();
        char* argv[] = {path.data(), nullptr};

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t signals;
        sigemptyset (&signals);
        posix_spawnattr_setsigmask (&attributes, &signals);
        sigaddset (&signals, SIGTERM);
        sigaddset (&signals, SIGPIPE);
        posix_spawnattr_setsigdefault (&attributes, &signals);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        pid_t child = -1;
        const auto started = posix_spawn (&child, path.c_str(), nullptr, &attributes, argv, environ) == 0;
        posix_spawnattr_destroy (&attributes);
        return started ? std::optional<pid_t> (child) : std::nullopt;
    }
} // namespace

juce::File probeBesideProgram()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (probeName);
}

ServerAnswer askServer (std::chrono::milliseconds limit, const juce::File& probe)
{
    // A server left out stays out: this process no longer reaches it by its name.
    if (const auto* name = std::getenv ("JACK_DEFAULT_SERVER");
        name != nullptr && std::strcmp (name, noServerName) == 0)
        return ServerAnswer::absent;

    if (!probe.existsAsFile())
        return ServerAnswer::unknown;

    const auto child = startProbe (probe);
    if (!child)
        return ServerAnswer::unknown;

    int status = 0;
    if (!waitUntilEnded (*child, Clock::now() + limit, status))
    {
        stopProbe (*child);
        return ServerAnswer::silent;
    }

    if (status == -1 || !WIFEXITED (status))
        return ServerAnswer::unknown;

    switch (WEXITSTATUS (status))
    {
        case 0:
            return ServerAnswer::answered;
        case 1: // no server under this name
        case 2: // no libjack
            return ServerAnswer::absent;
        default:
            return ServerAnswer::unknown;
    }
}

bool leaveOutSilentServer (std::chrono::milliseconds limit, const juce::File& probe)
{
    const auto answer = askServer (limit, probe);
    if (answer != ServerAnswer::silent && answer != ServerAnswer::unknown)
        return false;

    const auto* name = std::getenv ("JACK_DEFAULT_SERVER");
    const juce::String server = juce::String ("JACK server \"") + (name != nullptr ? name : "default") + "\"";
    juce::Logger::writeToLog (answer == ServerAnswer::silent
                                  ? server + " gave no answer within " + juce::String ((int) limit.count()) +
                                        " ms: the program starts without JACK"
                                  : server + " could not be asked (" + probe.getFullPathName() +
                                        " is missing or gave no answer): the program starts without JACK");
    setenv ("JACK_DEFAULT_SERVER", noServerName, 1);
    return true;
}
} // namespace tembrel::jack
