#pragma once

// WebKit's own context menu is a browser's: Back, Forward, Stop, Reload, "Open Image in New Window", "Save Image
// As", copy items for links and images, in English. In the program, Reload would start the page over (back to its
// first view, the undo history gone), and the rest has no place in an instrument's window. A right-click (or the
// menu key) in a text field keeps the edit items, named in Spanish as the rest of the window; anywhere else no menu
// opens.

#include <webkit2/webkit2.h>

/** The "context-menu" handler of the web view: trims the menu to the edit items of a text field, or shows none.
    With the environment variable TEMBREL_WEBVIEW_TRACE set, the items shown are written to the error output. */
gboolean onContextMenu (WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit,
                        gpointer data);
