// Installs a process-wide X error handler while the outermost XErrorTrap lives, and counts errors
// on JUCE's display while it is in place. The state below is shared by all nested traps; each trap
// compares the shared count with a snapshot of its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XErrorTrap.h"

namespace tembrel::web
{
namespace
{
    // Counts the live traps that found a display; the handler is swapped only when this goes from
    // 0 to 1 and from 1 back to 0.
    int depth = 0;
    int errorsCaught = 0;
    ::Display* trappedDisplay = nullptr;
    XErrorHandler previousHandler = nullptr;

    int noteError (::Display* display, XErrorEvent* event)
    {
        if (display == trappedDisplay)
        {
            // Returning 0 after counting swallows the error. Errors on other displays go to the
            // previous handler, or are dropped when there was none.
            ++errorsCaught;
            return 0;
        }
        return previousHandler != nullptr ? previousHandler (display, event) : 0;
    }
} // namespace

XErrorTrap::XErrorTrap()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    display = windowSystem->getDisplay();
    // caughtError compares the count against this snapshot, so errors from earlier or enclosing
    // scopes do not count for this trap.
    errorsBefore = errorsCaught;
    if (depth++ == 0)
    {
        trappedDisplay = static_cast<::Display*> (display);
        previousHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (noteError);
    }
}

XErrorTrap::~XErrorTrap()
{
    if (display == nullptr)
        return;

    if (--depth == 0)
    {
        // The errors of the scope's requests arrive with their answers: all of them before the host's handler is back.
        juce::X11Symbols::getInstance()->xSync (trappedDisplay, False);
        juce::X11Symbols::getInstance()->xSetErrorHandler (previousHandler);
        previousHandler = nullptr;
        trappedDisplay = nullptr;
    }
}

bool XErrorTrap::caughtError() const noexcept { return display != nullptr && errorsCaught != errorsBefore; }
} // namespace tembrel::web
