/*
 * Starts the helper process with one end of a Unix socket pair as its descriptor 3, then moves
 * framed messages over the other end on two threads. send queues complete frames for writeLoop.
 * readLoop splits incoming bytes into frame bodies, queues them and triggers an async update; once
 * the socket ends it waits for the process and records how it ended. handleAsyncUpdate drains that
 * queue on the message thread and reports the end once, after the last frame. The destructor stops
 * both threads before it waits for the helper, killing it after about six seconds.
 */
#include "HelperProcess.h"

#include "../protocol/HelperFrames.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tembrel::web
{
namespace
{
    constexpr int helperChannelFd = 3;

    /** The helper's process id, or the errno of the failed start as a negative number. */
    pid_t spawnHelper (const juce::File& executable, const juce::StringArray& arguments, int childEnd)
    {
        std::vector<std::string> args{executable.getFullPathName().toStdString(), "--parent",
                                      std::to_string (::getpid())};
        for (const auto& a : arguments)
            args.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // In the child the socket end is duplicated onto descriptor 3, which is not close-on-exec;
        // the socket pair's own descriptors were made with SOCK_CLOEXEC.
        posix_spawn_file_actions_adddup2 (&actions, childEnd, helperChannelFd);

        // The helper starts with default signal handling and nothing blocked, whatever the host did.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t none, defaults;
        sigemptyset (&none);
        sigemptyset (&defaults);
        for (const int s : {SIGPIPE, SIGTERM, SIGINT, SIGCHLD, SIGHUP})
            sigaddset (&defaults, s);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setsigdefault (&attributes, &defaults);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        pid_t child = -1;
        const int result = ::posix_spawn (&child, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
        // posix_spawn returns its error instead of setting errno, so it is negated: a failure with
        // ENOENT returns -ENOENT.
        return result == 0 ? child : -result;
    }
} // namespace

HelperProcess::HelperProcess (const juce::File& executableIn, const juce::StringArray& arguments, Callbacks cb)
    : callbacks (std::move (cb)), executable (executableIn)
{
    if (!executable.existsAsFile())
    {
        failure = {WebViewFailure::Cause::helperMissing, ENOENT, executable};
        return;
    }

    int ends[2];
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    {
        failure = {WebViewFailure::Cause::helperNotStarted, errno, executable};
        return;
    }

    // dup2 onto the same number would keep close-on-exec set, so the child's end must not already be 3.
    int childEnd = ends[1];
    if (childEnd == helperChannelFd)
    {
        // The copy takes the lowest free number above 3, again close-on-exec, and the original is
        // closed. A failed copy leaves childEnd at -1, and errno is reported below.
        childEnd = ::fcntl (ends[1], F_DUPFD_CLOEXEC, helperChannelFd + 1);
        ::close (ends[1]);
    }

    pid = childEnd >= 0 ? spawnHelper (executable, arguments, childEnd) : -errno;
    if (childEnd >= 0)
        ::close (childEnd);

    if (pid <= 0)
    {
        ::close (ends[0]);
        const auto error = -pid;
        pid = -1;
        // A helper that is there but whose interpreter or loader is not also gives ENOENT.
        const bool missing = error == ENOENT && !executable.existsAsFile();
        failure = {missing ? WebViewFailure::Cause::helperMissing : WebViewFailure::Cause::helperNotStarted, error,
                   executable};
        return;
    }

    socketFd = ends[0];
    reader = std::thread ([this] { readLoop(); });
    writer = std::thread ([this] { writeLoop(); });
}

HelperProcess::~HelperProcess()
{
    *alive = false;
    closing = true;
    cancelPendingUpdate();
    stopThreads();

    // The closed socket tells the helper to end; it then waits for WebKit to write the page's storage.
    if (pid > 0 && !reaped)
    {
        // 600 polls 10 ms apart give the helper about six seconds to exit. A waitpid error other
        // than EINTR ends the wait without a kill.
        for (int i = 0; i < 600; ++i)
        {
            const auto r = ::waitpid (pid, nullptr, WNOHANG);
            if (r == pid || (r < 0 && errno != EINTR))
                return;
            juce::Thread::sleep (10);
        }
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }
}

void HelperProcess::stopThreads()
{
    // Shutting the socket down wakes the reader out of recv, and stopWriting with the notification
    // wakes the writer, so both joins return. The descriptor is closed only after the joins, so
    // neither thread can use a closed or reused number.
    if (socketFd >= 0)
        ::shutdown (socketFd, SHUT_RDWR);
    {
        const std::lock_guard<std::mutex> lock (outgoingLock);
        stopWriting = true;
    }
    outgoingReady.notify_all();
    if (reader.joinable())
        reader.join();
    if (writer.joinable())
        writer.join();
    if (socketFd >= 0)
        ::close (socketFd);
    socketFd = -1;
}

void HelperProcess::send (std::string frame)
{
    if (socketFd < 0)
        return;
    {
        const std::lock_guard<std::mutex> lock (outgoingLock);
        // Once the writer has stopped, after a failed send or in the destructor, frames are
        // dropped instead of piling up.
        if (stopWriting)
            return;
        outgoing.push_back (std::move (frame));
    }
    outgoingReady.notify_one();
}

void HelperProcess::writeLoop()
{
    for (;;)
    {
        std::string frame;
        {
            std::unique_lock<std::mutex> lock (outgoingLock);
            outgoingReady.wait (lock, [this] { return stopWriting || !outgoing.empty(); });
            // Stopping wins over queued frames, which are dropped.
            if (stopWriting)
                return;
            frame = std::move (outgoing.front());
            outgoing.pop_front();
        }

        for (size_t sent = 0; sent < frame.size();)
        {
            // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; a short write
            // continues from where it stopped.
            const auto n = ::send (socketFd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            // A failed send stops the writer for good and empties the queue.
            if (n <= 0)
            {
                const std::lock_guard<std::mutex> lock (outgoingLock);
                stopWriting = true;
                outgoing.clear();
                return;
            }
            sent += static_cast<size_t> (n);
        }
    }
}

void HelperProcess::readLoop()
{
    frames::Splitter splitter;
    std::vector<char> buffer (65536);
    std::string body;
    for (;;)
    {
        const auto n = ::recv (socketFd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;

        splitter.append (buffer.data(), static_cast<size_t> (n));
        bool any = false;
        // All frames the splitter can complete from this read are queued before one async update
        // is triggered for them.
        while (splitter.next (body))
        {
            const std::lock_guard<std::mutex> lock (incomingLock);
            incoming.push_back (std::move (body));
            any = true;
        }
        if (any)
            triggerAsyncUpdate();
        if (splitter.broken())
            break;
    }

    // end is set under the lock together with incomingEnded, so handleAsyncUpdate sees both at
    // once.
    const auto howItEnded = reap();
    {
        const std::lock_guard<std::mutex> lock (incomingLock);
        incomingEnded = true;
        end = howItEnded;
    }
    triggerAsyncUpdate();
}

// The helper's socket closes as its process ends, so its exit status follows within moments. A helper that broke
// the channel but runs on is left to the destructor, which ends it.
WebViewFailure HelperProcess::reap()
{
    // Up to 300 polls 10 ms apart, about three seconds. closing cuts this short, so the destructor
    // does not wait behind the reader, and it waits for the helper itself.
    for (int i = 0; i < 300 && !closing; ++i)
    {
        int status = 0;
        const auto r = ::waitpid (pid, &status, WNOHANG);
        if (r == pid)
        {
            reaped = true;
            return WebViewFailure::fromWaitStatus (status, executable);
        }
        if (r < 0 && errno != EINTR)
            break;
        juce::Thread::sleep (10);
    }
    return {WebViewFailure::Cause::channelLost, 0, executable};
}

void HelperProcess::handleAsyncUpdate()
{
    // The flag is copied so that it can still be read after a callback has destroyed this object,
    // whose destructor sets it false.
    const auto stillAlive = alive;
    for (;;)
    {
        std::string body;
        bool ended = false;
        WebViewFailure howItEnded;
        {
            const std::lock_guard<std::mutex> lock (incomingLock);
            if (!incoming.empty())
            {
                body = std::move (incoming.front());
                incoming.pop_front();
            }
            else
            {
                ended = incomingEnded;
                // With no frames left the end is reported once; later updates find endReported and
                // return.
                if (!ended || endReported)
                    return;
                endReported = true;
                howItEnded = end;
            }
        }

        // A callback may destroy this object (and the component that owns it).
        if (ended)
        {
            if (callbacks.ended)
                callbacks.ended (howItEnded);
            return;
        }
        if (callbacks.frameReceived)
            callbacks.frameReceived (body);
        // After a frame callback, a destroyed object stops the loop before any member is touched
        // again.
        if (!*stillAlive)
            return;
    }
}

} // namespace tembrel::web
