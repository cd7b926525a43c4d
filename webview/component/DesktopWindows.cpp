#include "DesktopWindows.h"

#include <X11/Xlib.h>

namespace tembrel::web::desktop
{
namespace
{
    int errorsSeen = 0;

    int countError (Display*, XErrorEvent*)
    {
        ++errorsSeen;
        return 0;
    }
} // namespace

::_XDisplay* connection()
{
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}

bool runTolerant (void (*calls) (void*), void* context)
{
    auto* display = connection();
    if (display == nullptr)
        return false;
    // Requests still queued from before are flushed under the handler that was in place for them.
    XSync (display, False);
    errorsSeen = 0;
    const auto previous = XSetErrorHandler (countError);
    calls (context);
    XSync (display, False);
    XSetErrorHandler (previous);
    return errorsSeen == 0;
}
} // namespace tembrel::web::desktop
