#pragma once

#include <functional>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tembrel::test
{
/** Runs `body` in a forked child whose files may not grow beyond `maxFileBytes` (a full disk, as far as
    the code under test can tell). Returns the child's exit code: 0 when body returned true, 3 otherwise. */
inline int runWithFileSizeLimit (long maxFileBytes, const std::function<bool()>& body)
{
    const pid_t child = fork();
    if (child == 0)
    {
        signal (SIGXFSZ, SIG_IGN);
        rlimit limit { (rlim_t) maxFileBytes, (rlim_t) maxFileBytes };
        setrlimit (RLIMIT_FSIZE, &limit);
        _exit (body() ? 0 : 3);
    }
    int status = 0;
    waitpid (child, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace tembrel::test
