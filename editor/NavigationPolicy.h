#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace tembrel::navigation
{
/** Whether the web view may load url as its main page: the blank page, or anything under the resource root. */
bool allowsPageLoad (const juce::String& url, const juce::String& resourceRoot);

/** Whether a new-window request for url goes to the user's browser: https addresses only, and none that holds
    white space or control characters. */
bool opensInSystemBrowser (const juce::String& url);

/** Opens links in the user's default browser. The address is handed to xdg-open as one argument, never through
    a shell, so nothing in it can run as a command. */
class SystemBrowser
{
public:
    SystemBrowser() = default;

    /** Starts the opener (xdg-open, found on PATH, with the address as its one argument and no shell) for an
        address that opensInSystemBrowser accepts; false when refused or not started. The opener is waited for
        by a thread of its own, so it never lingers as a zombie, whether or not this object still exists. */
    bool open (const juce::String& url);

    JUCE_DECLARE_NON_COPYABLE (SystemBrowser)
};
} // namespace tembrel::navigation
