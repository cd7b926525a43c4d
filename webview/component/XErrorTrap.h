#pragma once

namespace tembrel::web
{
/** Makes the X requests of its scope under this module's own X error handler, which notes an error on JUCE's
    display connection and leaves errors of other connections to the handler that was there before.

    Inside a plug-in host the host's handler applies otherwise, and a GTK2 host ends the whole program on the first
    BadWindow: a request about a window of the web-view helper, which can go away at any moment with its process,
    must never reach it. On leaving the scope, JUCE's display is synced (every request made meanwhile has been
    answered) before the previous handler comes back, so no error of the scope arrives later. Scopes may nest; only
    the outermost installs and restores the handler. Message thread only; does nothing without JUCE's display. */
class XErrorTrap
{
public:
    XErrorTrap();
    ~XErrorTrap();

    /** Whether an error on JUCE's display has arrived in this scope so far (requests not yet answered may still
        bring one; leaving the scope waits for them). */
    bool caughtError() const noexcept;

private:
    void* display = nullptr;
    int errorsBefore = 0;

    XErrorTrap (const XErrorTrap&) = delete;
    XErrorTrap& operator= (const XErrorTrap&) = delete;
};
} // namespace tembrel::web
