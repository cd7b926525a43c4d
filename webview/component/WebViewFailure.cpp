/*
 * Turns the way the web-view helper ended into a WebViewFailure, and turns any failure into one
 * line of English. fromWaitStatus sorts a waitpid status into a cause. describe and signalName
 * then read cause and detail. Detail holds an errno, a signal number or an exit status, depending
 * on the cause.
 */
#include "WebViewFailure.h"

#include <cstring>
#include <sys/wait.h>

namespace tembrel::web
{

WebViewFailure WebViewFailure::fromWaitStatus (int status, const juce::File& helper)
{
    // The dynamic loader exits with 127 when a library the program needs cannot be found or loaded.
    constexpr int loaderFailed = 127;

    // The order matters. A signal is checked first, and the loader's 127 before any other exit
    // status, so status 127 never reads as helperExited. A stopped or continued status falls
    // through to channelLost with detail 0.
    if (WIFSIGNALED (status))
        return {Cause::helperCrashed, WTERMSIG (status), helper};
    if (WIFEXITED (status) && WEXITSTATUS (status) == loaderFailed)
        return {Cause::librariesMissing, loaderFailed, helper};
    if (WIFEXITED (status))
        return {Cause::helperExited, WEXITSTATUS (status), helper};
    return {Cause::channelLost, 0, helper};
}

juce::String WebViewFailure::signalName() const
{
    // sigabbrev_np gives the name without "SIG" (for example "SEGV"), or null for a number that
    // has no name; null yields empty text.
    const auto* abbreviation = cause == Cause::helperCrashed ? ::sigabbrev_np (detail) : nullptr;
    return abbreviation != nullptr ? "SIG" + juce::String (abbreviation) : juce::String();
}

juce::String WebViewFailure::describe() const
{
    const auto name = helper.getFullPathName();
    switch (cause)
    {
        case Cause::noDisplay:
            return "no display";
        case Cause::helperMissing:
            return "the web-view helper is missing: " + name;
        case Cause::helperNotStarted:
            return "the web-view helper could not be started: " + name + " (" + juce::String (std::strerror (detail)) + ")";
        case Cause::librariesMissing:
            return "the web-view helper could not load its libraries: " + name;
        case Cause::helperCrashed:
            return "the web-view helper was ended by signal " + juce::String (detail) + " " + signalName();
        case Cause::helperExited:
            return "the web-view helper exited with status " + juce::String (detail);
        case Cause::webProcessEnded:
            return "WebKit's web process ended";
        case Cause::channelLost:
            return "the channel to the web-view helper broke";
    }
    return {};
}

} // namespace tembrel::web
