#pragma once

#include <juce_core/juce_core.h>

namespace tembrel::web
{

/** Why a web view is not running, as far as the program can tell from its helper. */
struct WebViewFailure
{
    enum class Cause
    {
        noDisplay,        // no X display to show a window on
        helperMissing,    // the helper program is not where it is looked for
        helperNotStarted, // it is there but could not be run; detail: the errno of the attempt
        librariesMissing, // it could not load its libraries (WebKitGTK, GTK): the dynamic loader gave up
        helperCrashed,    // a signal ended it; detail: the signal number
        helperExited,     // it exited by itself; detail: its exit status
        webProcessEnded,  // WebKit's web process ended, and the helper with it
        channelLost       // the channel to it broke and nothing more is known
    };

    Cause cause = Cause::channelLost;
    int detail = 0;
    /** The helper program concerned. */
    juce::File helper;

    /** How a helper that has ended was reaped: a status from waitpid. */
    static WebViewFailure fromWaitStatus (int status, const juce::File& helper);

    /** For helperCrashed: the signal's name ("SIGSEGV"), or nothing for a number without one. */
    juce::String signalName() const;

    /** One line in English, for logs and for tests. */
    juce::String describe() const;

    bool operator== (const WebViewFailure& other) const
    {
        return cause == other.cause && detail == other.detail && helper == other.helper;
    }
};

} // namespace tembrel::web
