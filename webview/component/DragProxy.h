#pragma once

#include <memory>

namespace tembrel::web
{
/** Drag and drop over the program's window reaches the embedded page as it would a window of its own.

    Drags are offered to the top-level window under the pointer (the XDND protocol), so the program's window would
    take them itself and the page inside it would never see one: neither the drags that WebKit starts in the page
    (a panel moved by its grip) nor files dragged in from the desktop. While the page is shown, the top-level
    window names a small window of this object as its XdndProxy. The drag's messages arrive there and are passed
    on to the page's window as if this window were the drag's source; the page's answers are passed back to the
    real source in the top-level window's name, as the protocol expects of the window the source found. (GTK's
    own drop side cannot stand in for another window itself: it always answers in its own window's name, which a
    source that found the program's window ignores.) The data itself goes straight from the source to the page
    through the drag's selection. The top-level window gets its drags back once the page goes. */
class DragProxy
{
public:
    DragProxy();
    DragProxy (const DragProxy&) = delete;
    DragProxy& operator= (const DragProxy&) = delete;
    ~DragProxy();

    /** The top-level window whose drags go to the page's window (either 0: none). Calls that change nothing do
        nothing. Message thread only. */
    void follow (unsigned long topWindow, unsigned long pageWindow);

    class Relay;

private:
    std::unique_ptr<Relay> relay;
};
} // namespace tembrel::web
