#pragma once

#include <juce_core/juce_core.h>

#include <chrono>

namespace tembrel::jack
{
/** What a JACK client finds when it asks the server for a connection. */
enum class ServerAnswer
{
    absent,   // no server under this process's server name (or no libjack on the machine)
    answered, // the server took the client
    silent,   // a server is there but gave no answer in time: stopped, hung or still starting
    unknown   // the probe is not beside the program, could not be started or ended without an answer
};

/** The program that asks the server: tembrel-jack-probe, beside the running module. */
juce::File probeBesideProgram();

/** Asks the JACK server this process reaches (JACK_DEFAULT_SERVER, or the default server) for a client, never
    starting one, and waits for the answer at most `limit`. A client of libjack waits for a server that does not
    answer for as long as it takes, so the question is asked by the probe, a program of its own: this process
    never calls libjack for it, and the probe is ended (TERM, then KILL) when no answer comes in time. */
ServerAnswer askServer (std::chrono::milliseconds limit, const juce::File& probe = probeBesideProgram());

/** How long the standalone program waits for a JACK server before it goes on without JACK. */
inline constexpr std::chrono::milliseconds serverAnswerLimit{4000};

/** Keeps the standalone program from waiting for ever on a JACK server that does not answer: JUCE's JACK device
    type opens its clients on the message thread, when the device manager starts and whenever it scans. When the
    server is silent, or the probe cannot tell (as where libjack is missing, JACK then offers nothing), the process
    is pointed at a server name no server has, so JACK lists no devices: the program starts without JACK, and shows
    that no sound device runs. True when it did. */
bool leaveOutSilentServer (std::chrono::milliseconds limit = serverAnswerLimit,
                           const juce::File& probe = probeBesideProgram());
} // namespace tembrel::jack
