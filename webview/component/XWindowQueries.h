#pragma once

namespace tembrel::web::xwindows
{
/** Questions about X windows, which may belong to other processes and go away at any moment: each asks through
    JUCE's display under an XErrorTrap, and a window that is gone answers as if it were not there. Message thread
    only; without JUCE's display every answer is "no" or 0. */

/** Whether the window and all of its ancestors are mapped, so it can be seen (X's IsViewable). Hidden by the
    host, in an unmapped parent or minimised, it is not. */
bool isViewable (unsigned long window);

/** The top-level window that holds this one, as the window manager knows it (the ancestor with WM_STATE, else
    the child of the root); 0 when there is none. */
unsigned long topLevelOf (unsigned long window);

/** A mapped top-level window that the process `pid` made (by _NET_WM_PID); 0 when there is none. */
unsigned long findTopLevelOfProcess (int pid);

/** Asks the window manager to raise the window and give it the focus, and raises it itself. */
void activate (unsigned long window);
} // namespace tembrel::web::xwindows
