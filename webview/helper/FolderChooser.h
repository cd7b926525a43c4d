#pragma once

// File fields with the webkitdirectory attribute choose a whole folder in the browsers the page is written for.
// WebKitGTK ignores the attribute: its chooser picks files, and Open or Return on a folder only enters it. Here
// such a field opens the desktop's folder chooser, and the field receives every file of the chosen folder and
// of the folders inside it, as a browser gives them; other file fields keep WebKit's own chooser.
//
// WebKit does not tell which field asked for a chooser, so a script in a world of the helper's own (the page
// cannot see or change it) notes the file field that was last clicked, and the chooser asks it before opening.

#include <webkit2/webkit2.h>

/** Adds the script that notes the clicked file field; before any page script, in the top frame. */
void addFolderFieldWatch (WebKitUserContentManager* content);

/** The "run-file-chooser" handler of the web view: takes the requests of folder fields, leaves the others to
    WebKit. The chooser is modal over the given window. */
gboolean onRunFileChooser (WebKitWebView* view, WebKitFileChooserRequest* request, gpointer parentWindow);
