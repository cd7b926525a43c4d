/*
 * Turns SIGTERM, SIGINT and SIGHUP into an ordinary application quit. The handler only sets a flag
 * and writes one byte to a pipe. The message loop's callback for that pipe drains it and calls
 * systemRequestedQuit. The pipe and its callback are set up before the handlers are installed, so
 * no signal arrives without somewhere to write.
 */
#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
int wakePipe[2] = {-1, -1};
volatile std::sig_atomic_t quitRequested = 0;

// Only async-signal-safe calls here: the message thread does the quitting when the pipe wakes it.
void onTerminationSignal (int signalNumber)
{
    // A second signal restores the default action and raises the signal again, which ends the
    // process at once.
    if (quitRequested != 0)
    {
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
        return;
    }

    quitRequested = 1;
    const char byte = 1;
    // The write end is non-blocking, so a full pipe never stalls the handler; one byte already
    // waiting is enough to wake the loop.
    [[maybe_unused]] const auto written = ::write (wakePipe[1], &byte, 1);
}

void quitOnMessageThread (int fd)
{
    char bytes[16];

    // The pipe is drained until the non-blocking read finds nothing, so the descriptor stops
    // reporting ready.
    while (::read (fd, bytes, sizeof (bytes)) > 0)
    {
    }

    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}
} // namespace

void tembrel::quitOnTerminationSignals()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (wakePipe[0] >= 0 || juce::JUCEApplicationBase::getInstance() == nullptr)
        return;

    if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (wakePipe[0], quitOnMessageThread);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);
    // SA_RESTART lets system calls interrupted elsewhere resume instead of failing.
    action.sa_flags = SA_RESTART;

    for (const auto signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction (signalNumber, &action, nullptr);
}
