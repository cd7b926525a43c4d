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

    /** Starts the opener for an address that opensInSystemBrowser accepts; false when refused or not started. */
    bool open (const juce::String& url);

private:
    std::vector<std::unique_ptr<juce::ChildProcess>> openers;

    JUCE_DECLARE_NON_COPYABLE (SystemBrowser)
};
} // namespace tembrel::navigation
