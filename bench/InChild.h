#pragma once

// Benchmark work done in a child process of its own: files made once and kept from run to run (in a folder
// of the system's temporary folder), and measured runs, so that what one run leaves behind (memory, files
// read into the cache of the process) stays out of the next.

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

namespace tembrel::bench
{
/** The folder `name` in the temporary folder, made when missing. */
inline juce::File folder (const char* name)
{
    auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    f.createDirectory();
    return f;
}

/** Runs `make` in a child process, so that the memory and time spent making a file stay out of the runs. */
inline void makeInChild (const std::function<void()>& make)
{
    const pid_t child = fork();
    if (child == 0)
    {
        make();
        _exit (0);
    }
    int status = 0;
    waitpid (child, &status, 0);
}

/** Runs `setUp`, then `measure`, in a child process; what `measure` returns comes back through a pipe.
    Nothing when the child gives no answer within `limitSeconds` (it is then stopped) or fails. */
template <typename Result>
std::optional<Result> runInChild (const std::function<void()>& setUp, const std::function<Result()>& measure,
                                  int limitSeconds)
{
    static_assert (std::is_trivially_copyable_v<Result>);
    int channel[2];
    if (pipe (channel) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0)
    {
        close (channel[0]);
        setUp();
        const Result result = measure();
        const auto written = write (channel[1], &result, sizeof (result));
        _exit (written == (ssize_t) sizeof (result) ? 0 : 1);
    }
    close (channel[1]);
    std::optional<Result> answer;
    pollfd wait{channel[0], POLLIN, 0};
    Result result{};
    if (poll (&wait, 1, limitSeconds * 1000) == 1 &&
        read (channel[0], &result, sizeof (result)) == (ssize_t) sizeof (result))
        answer = result;
    else
        kill (child, SIGKILL);
    close (channel[0]);
    int status = 0;
    waitpid (child, &status, 0);
    return answer;
}
} // namespace tembrel::bench
