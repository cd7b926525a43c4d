/*
 * Relays XDND drag messages between the program's top-level window and the embedded page's window.
 * Each Relay owns an unmapped input-only window that it marks XdndAware and names as the top-level
 * window's XdndProxy. All relays share one descriptor callback on the display connection, which
 * runs pump to read events and offer each client message to the relays in turn. Source messages
 * are re-addressed to the page with the relay's window as sender, and the page's replies go back
 * to the source in the top-level window's name. DragProxy::follow creates, retargets or drops its
 * single relay.
 */
#include "DragProxy.h"

#include "DesktopWindows.h"

#include <juce_events/juce_events.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace tembrel::web
{
namespace
{
    struct Atoms
    {
        Atom aware, proxy, enter, position, status, leave, drop, finished, typeList, actionList;
    };

    // The atoms are interned once, on the first call, for the display passed then; later calls
    // return that same set whatever display they pass.
    const Atoms& atoms (Display* display)
    {
        const auto atom = [display] (const char* name) { return XInternAtom (display, name, False); };
        static const Atoms known{atom ("XdndAware"),     atom ("XdndProxy"),    atom ("XdndEnter"),
                                 atom ("XdndPosition"),  atom ("XdndStatus"),   atom ("XdndLeave"),
                                 atom ("XdndDrop"),      atom ("XdndFinished"), atom ("XdndTypeList"),
                                 atom ("XdndActionList")};
        return known;
    }

    void nameProxy (Display* display, Window on, Window proxy)
    {
        XChangeProperty (display, on, atoms (display).proxy, XA_WINDOW, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&proxy), 1);
    }

    // The proxy a window names, 0 when none (or the window is gone).
    Window namedProxy (Display* display, Window on)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window proxy = 0;
        // Anything but exactly one 32-bit window value counts as no proxy.
        if (XGetWindowProperty (display, on, atoms (display).proxy, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                &after, &data) == Success &&
            type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
            proxy = *reinterpret_cast<Window*> (data);
        if (data != nullptr)
            XFree (data);
        return proxy;
    }

    void copyProperty (Display* display, Window from, Window to, Atom name)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Up to 65536 32-bit units are read. A property missing on the source deletes the copy, so
        // types left from an earlier drag never linger.
        if (XGetWindowProperty (display, from, name, 0, 65536, False, AnyPropertyType, &type, &format, &count, &after,
                                &data) == Success &&
            type != None && data != nullptr)
            XChangeProperty (display, to, name, type, format, PropModeReplace, data, static_cast<int> (count));
        else
            XDeleteProperty (display, to, name);
        if (data != nullptr)
            XFree (data);
    }

    std::vector<DragProxy::Relay*>& relays()
    {
        static std::vector<DragProxy::Relay*> all;
        return all;
    }

    void pump();
} // namespace

class DragProxy::Relay
{
public:
    explicit Relay (Display* displayIn) : display (displayIn)
    {
        // An input-only window that is never mapped: the protocol only sends messages to it.
        window =
            XCreateWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, InputOnly, nullptr, 0, nullptr);
        const unsigned long version = 5;
        XChangeProperty (display, window, atoms (display).aware, XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&version), 1);
        // The window names itself as its proxy, so a source that follows the top-level window's
        // proxy finds it pointing back at itself.
        nameProxy (display, window, window);
        XFlush (display);
        // The first relay registers the connection's descriptor with the event loop and the last
        // one to go unregisters it, so one callback serves every relay.
        if (relays().empty())
            juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [] (int) { pump(); });
        relays().push_back (this);
    }

    ~Relay()
    {
        releaseTop();
        relays().erase (std::find (relays().begin(), relays().end(), this));
        if (relays().empty())
            juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
        XDestroyWindow (display, window);
        XFlush (display);
    }

    void follow (Window topWindow, Window pageWindow)
    {
        page = pageWindow;
        // The same top-level window only updates the page; its proxy property is left as it is.
        if (topWindow == top)
            return;
        releaseTop();
        top = topWindow;
        // The top-level window is the program's own, but may go before this object does.
        desktop::tolerant ([this] { nameProxy (display, top, window); });
    }

    /** Passes on a drag message meant for this relay; false when it is another's. */
    bool handle (XClientMessageEvent message)
    {
        const auto& a = atoms (display);
        const auto type = message.message_type;
        // Source messages arrive addressed to the top-level window, because it names this relay as
        // proxy, while the page's replies arrive at the relay's own window.
        const bool fromSource = message.window == top && top != 0 &&
                                (type == a.enter || type == a.position || type == a.leave || type == a.drop);
        const bool fromPage = message.window == window && (type == a.status || type == a.finished);
        if (!fromSource && !fromPage)
            return false;

        if (fromSource)
        {
            // Enter records the sender in data.l[0] as the source. Later source messages from
            // another window are swallowed: true, but nothing is passed on.
            if (type == a.enter)
                source = static_cast<Window> (message.data.l[0]);
            else if (static_cast<Window> (message.data.l[0]) != source)
                return true;
            // The page reads the drag's types and actions from the window named as the source.
            if (type == a.enter)
                desktop::tolerant (
                    [&]
                    {
                        copyProperty (display, source, window, a.typeList);
                        copyProperty (display, source, window, a.actionList);
                    });
            // data.l[0] is the sender, so putting the relay's window there makes the page answer
            // to the relay.
            message.window = page;
            message.data.l[0] = static_cast<long> (window);
            send (page, message);
        }
        else if (source != 0)
        {
            // Replies go back with the top-level window as sender, the window the source found
            // under the pointer.
            message.window = source;
            message.data.l[0] = static_cast<long> (top);
            send (source, message);
        }
        return true;
    }

private:
    void send (Window to, XClientMessageEvent& message)
    {
        XEvent event{};
        event.xclient = message;
        event.xclient.type = ClientMessage;
        // Either end of a drag may be gone by now.
        desktop::tolerant ([&] { XSendEvent (display, to, False, NoEventMask, &event); });
    }

    void releaseTop()
    {
        if (top == 0)
            return;
        desktop::tolerant (
            [this]
            {
                // Only the proxy this object named goes; another one set meanwhile stays.
                if (namedProxy (display, top) == window)
                    XDeleteProperty (display, top, atoms (display).proxy);
            });
        top = 0;
    }

    Display* display;
    Window window = 0;
    Window top = 0;
    Window page = 0;
    Window source = 0;
};

namespace
{
    // The relays' messages, and whatever else arrived on the connection meanwhile.
    void pump()
    {
        auto* display = desktop::connection();
        while (display != nullptr && XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            // Other events read here are discarded; only client messages can be drag messages.
            if (event.type != ClientMessage)
                continue;
            for (auto* relay : relays())
                if (relay->handle (event.xclient))
                    break;
        }
    }
} // namespace

DragProxy::DragProxy() = default;

DragProxy::~DragProxy() = default;

void DragProxy::follow (unsigned long topWindow, unsigned long pageWindow)
{
    // Queued messages are handled before the relay can be replaced or destroyed below.
    pump();
    // Either window being 0 drops the relay. Its destructor removes its proxy from the top-level
    // window, which then takes its drags itself again.
    if (topWindow == 0 || pageWindow == 0)
    {
        relay.reset();
        return;
    }
    if (relay == nullptr)
    {
        auto* display = desktop::connection();
        if (display == nullptr)
            return;
        relay = std::make_unique<Relay> (display);
    }
    relay->follow (topWindow, pageWindow);
}
} // namespace tembrel::web
