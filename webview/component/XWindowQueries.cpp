// Answers questions about X windows through JUCE's display connection, each public call running
// under an XErrorTrap so that a window which has vanished yields false or 0. The helpers in the
// anonymous namespace wrap single Xlib requests and free what Xlib allocates. The public functions
// combine them to test visibility, climb to a top-level window, find a process's window by
// _NET_WM_PID and ask the window manager to activate a window.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XErrorTrap.h"
#include "XWindowQueries.h"

namespace tembrel::web::xwindows
{
namespace
{
    ::Display* display()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }

    juce::X11Symbols& x() { return *juce::X11Symbols::getInstance(); }

    /** The window's children and parent; false when it is gone. */
    bool queryTree (::Display* d, ::Window w, ::Window& parent, std::vector<::Window>& children)
    {
        ::Window root = 0, parentFound = 0, *list = nullptr;
        unsigned int count = 0;
        if (x().xQueryTree (d, w, &root, &parentFound, &list, &count) == 0)
            return false;
        // The child list is copied and Xlib's array freed, so callers are left holding nothing
        // from Xlib.
        children.assign (list, list + count);
        if (list != nullptr)
            x().xFree (list);
        parent = parentFound;
        return true;
    }

    bool hasProperty (::Display* d, ::Window w, ::Atom property)
    {
        ::Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // A zero-length read fetches no data but still reports the property's type; a type of 0
        // (None) means the window lacks the property.
        const auto ok = x().xGetWindowProperty (d, w, property, 0, 0, False, AnyPropertyType, &type, &format, &items,
                                                &after, &data) == Success;
        if (data != nullptr)
            x().xFree (data);
        return ok && type != 0;
    }

    long cardinalProperty (::Display* d, ::Window w, ::Atom property)
    {
        ::Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // -1 means the property is absent, is not a CARDINAL, or is not a single 32-bit item. Xlib
        // hands 32-bit items back as longs, so the value is read as a long.
        long value = -1;
        if (x().xGetWindowProperty (d, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
                Success &&
            data != nullptr && format == 32 && items == 1)
            value = *reinterpret_cast<long*> (data);
        if (data != nullptr)
            x().xFree (data);
        return value;
    }

    bool isMapped (::Display* d, ::Window w)
    {
        XWindowAttributes attributes{};
        // Unlike isViewable, this counts a window that is mapped but has an unmapped ancestor
        // (IsUnviewable).
        return x().xGetWindowAttributes (d, w, &attributes) != 0 && attributes.map_state != IsUnmapped;
    }
} // namespace

bool isViewable (unsigned long window)
{
    auto* d = display();
    if (d == nullptr || window == 0)
        return false;
    XErrorTrap trap;
    XWindowAttributes attributes{};
    const auto answered = x().xGetWindowAttributes (d, window, &attributes) != 0;
    // A caught error overrides the answer, so a window destroyed during the request reads as not
    // viewable.
    return answered && !trap.caughtError() && attributes.map_state == IsViewable;
}

unsigned long topLevelOf (unsigned long window)
{
    auto* d = display();
    if (d == nullptr || window == 0)
        return 0;
    XErrorTrap trap;
    const auto wmState = x().xInternAtom (d, "WM_STATE", False);
    const auto root = x().xDefaultRootWindow (d);
    ::Window managed = 0, current = window;
    std::vector<::Window> children;
    // Walks up at most 64 levels, remembering the first window on the way that carries WM_STATE,
    // the starting window included. Past the limit, the answer is 0.
    for (int level = 0; level < 64; ++level)
    {
        ::Window parent = 0;
        if (!queryTree (d, current, parent, children) || trap.caughtError())
            return 0;
        if (managed == 0 && hasProperty (d, current, wmState))
            managed = current;
        // At a child of the root, the climb stops. For a plug-in window inside a host window
        // inside a window-manager frame, the host window wins over the frame if it carries
        // WM_STATE.
        if (parent == root || parent == 0)
            return managed != 0 ? managed : current;
        current = parent;
    }
    return 0;
}

unsigned long findTopLevelOfProcess (int pid)
{
    auto* d = display();
    if (d == nullptr || pid <= 0)
        return 0;
    XErrorTrap trap;
    const auto pidAtom = x().xInternAtom (d, "_NET_WM_PID", False);
    ::Window parent = 0;
    std::vector<::Window> topLevels, clients;
    if (!queryTree (d, x().xDefaultRootWindow (d), parent, topLevels))
        return 0;
    // The window manager may have put each client window into a frame of its own.
    for (auto it = topLevels.rbegin(); it != topLevels.rend(); ++it)
    {
        // Candidates are the top-level window itself, then its direct children, which covers a
        // client window inside a frame.
        std::vector<::Window> candidates{*it};
        if (queryTree (d, *it, parent, clients))
            candidates.insert (candidates.end(), clients.begin(), clients.end());
        for (const auto w : candidates)
            if (cardinalProperty (d, w, pidAtom) == pid && isMapped (d, w))
                return w;
    }
    return 0;
}

void activate (unsigned long window)
{
    auto* d = display();
    if (d == nullptr || window == 0)
        return;
    XErrorTrap trap;
    const auto root = x().xDefaultRootWindow (d);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x().xInternAtom (d, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // asked for by the user, as a pager would
    event.xclient.data.l[1] = CurrentTime;
    // The message goes to the root window with the substructure masks, where the window manager
    // listens. xMapRaised then maps and raises the window directly as well.
    x().xSendEvent (d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    x().xMapRaised (d, window);
}
} // namespace tembrel::web::xwindows
