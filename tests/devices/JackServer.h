#pragma once

#include "plugin/JackServerCheck.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tembrel::test
{
/** A private JACK server (jackd with its dummy driver, no realtime scheduling) under a name of its own, which this
    process's JACK clients reach through JACK_DEFAULT_SERVER. The name is one of a small fixed pool, taken by
    tests/support/jack_test_server.sh, so that a server killed outright leaves no entry in JACK's registry of eight
    servers that the next one could not take back. The server is stopped when the object goes: asked to end, then
    killed when it has not ended within a few seconds. */
class JackServer
{
public:
    JackServer (int sampleRate, int period)
        : logFile (juce::File::createTempFile (".jackd.log")), nameFile (juce::File::createTempFile (".jackd.name"))
    {
        // The dummy driver waits one period's time between cycles, so the server runs at the audio's own pace.
        const auto waitMicros = std::to_string ((long long) period * 1000000 / sampleRate);
        // A generous client time-out: on a loaded machine the first cycles may be slow, and jackd would
        // otherwise drop the client (500 ms by default) before it ran a single block.
        std::vector<std::string> args{TEMBREL_JACK_TEST_SERVER,
                                      nameFile.getFullPathName().toStdString(),
                                      "-r",
                                      "-t",
                                      "10000",
                                      "-d",
                                      "dummy",
                                      "-r",
                                      std::to_string (sampleRate),
                                      "-p",
                                      std::to_string (period),
                                      "-w",
                                      waitMicros};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto log = logFile.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        if (!spawned)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);

        // The script says the name it took before it becomes the server, or ends when none came free in its wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (90);
        while (pid > 0 && name.empty() && std::chrono::steady_clock::now() < end)
        {
            name = nameFile.loadFileAsString().trim().toStdString();
            if (name.empty() && exitedWithin (std::chrono::milliseconds (20)))
                break;
        }
        if (!name.empty())
            setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
    }

    ~JackServer()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::kill (pid, SIGCONT); // a paused server takes the request once it runs again
            if (!exitedWithin (std::chrono::seconds (5)))
                killOutright();
        }
        logFile.deleteFile();
        nameFile.deleteFile();
        unsetenv ("JACK_DEFAULT_SERVER");
    }

    /** Ends the server with SIGKILL, as a crash or a test run cut short would: it has no time to leave JACK's
        registry. */
    void killOutright()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            pid = 0;
        }
    }

    /** Waits until the server's own playback ports can be seen by a JACK client (JUCE's JACK device type);
        false when jackd is missing, exits or is still not there after `timeout`. JUCE's type is asked only once
        the server answers, since its clients would wait for a server that does not. */
    bool waitUntilReady (juce::AudioIODeviceType& jack, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (pid > 0 && !name.empty() && std::chrono::steady_clock::now() < end)
        {
            // The probe may take the whole time left: one stopped while the server was taking it in left the server
            // with a client that never answered, and the next client the test opened was refused.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now());
            if (tembrel::jack::askServer (std::max (left, std::chrono::milliseconds (500)))
                == tembrel::jack::ServerAnswer::answered)
            {
                jack.scanForDevices();
                if (jack.getDeviceNames (false).contains ("system"))
                    return true;
            }
            if (exitedWithin (std::chrono::milliseconds (200)))
                return false;
        }
        return false;
    }

    /** The same, asking through a device manager of its own. */
    bool waitUntilReady (std::chrono::milliseconds timeout)
    {
        juce::AudioDeviceManager probe;
        for (auto* type : probe.getAvailableDeviceTypes())
            if (type->getTypeName() == "JACK")
                return waitUntilReady (*type, timeout);
        return false;
    }

    /** Stops the server as a hung one stands still (SIGSTOP): its clients get no answer until `resume`. */
    void pause() const
    {
        if (pid > 0)
            ::kill (pid, SIGSTOP);
    }

    void resume() const
    {
        if (pid > 0)
            ::kill (pid, SIGCONT);
    }

    /** Stops the server for as long as the object lives, or until `limit` has passed: a call that waits on the
        server for ever then returns, and the test fails on `waitedOut` instead of hanging. */
    class Paused
    {
    public:
        Paused (const JackServer& serverToPause, std::chrono::seconds limit) : server (serverToPause)
        {
            server.pause();
            watchdog = std::thread (
                [this, limit]
                {
                    std::unique_lock<std::mutex> lock (mutex);
                    if (!ended.wait_for (lock, limit, [this] { return over; }))
                    {
                        outlasted = true;
                        server.resume();
                    }
                });
        }

        ~Paused()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                over = true;
            }
            ended.notify_one();
            watchdog.join();
            server.resume();
        }

        /** True when something waited on the server until the limit let it go on. */
        bool waitedOut() const { return outlasted; }

    private:
        const JackServer& server;
        std::mutex mutex;
        std::condition_variable ended;
        bool over = false;
        std::atomic<bool> outlasted{false};
        std::thread watchdog;
    };

    /** What jackd wrote so far: the reason when it would not start. */
    juce::String output() const
    {
        return spawned ? logFile.loadFileAsString().trim() : "the JACK test server script could not be run";
    }

    /** The pool's name the server runs under; empty when none came free. */
    std::string name;

private:
    bool exitedWithin (std::chrono::milliseconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        do
        {
            if (waitpid (pid, nullptr, WNOHANG) == pid)
            {
                pid = 0;
                return true;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    juce::File logFile, nameFile;
    pid_t pid = -1;
    bool spawned = false;
};
} // namespace tembrel::test
