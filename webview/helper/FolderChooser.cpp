/*
 * Handles WebKit's file-chooser requests so that a file input marked webkitdirectory gets a GTK
 * folder dialog and receives every regular file under the chosen folder. Any other input gets
 * WebKit's own chooser. A click listener injected into a separate script world flags folder
 * fields; onRunFileChooser reads and clears that flag asynchronously, and onFieldKnown branches on
 * it. A heap-allocated Pending carries the view, request and parent window through these
 * callbacks, holding references on the view and request until release.
 */
#include "FolderChooser.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{
// Scripts in this named world run apart from the page's own globals, so the flag lives outside the
// page's scripts.
constexpr const char* helperWorld = "tembrel-helper";

// The listener runs in the capture phase, so it sees each click before page handlers can stop it,
// and it sets the flag to true or false on every click.
constexpr const char* watchScript = R"js((function () {
  "use strict";
  window.addEventListener("click", function (event) {
    const field = event.target;
    window.tembrelFolderField = !!field && field.localName === "input" && field.type === "file" &&
      field.hasAttribute("webkitdirectory");
  }, true);
})();)js";

// Read once per chooser, so a chooser opened without a click (showPicker) is not taken for a folder field.
constexpr const char* takeScript = "(() => { const folder = window.tembrelFolderField === true; "
                                   "window.tembrelFolderField = false; return folder; })()";

struct Pending
{
    WebKitWebView* view;
    WebKitFileChooserRequest* request;
    // Held without a reference of its own, unlike view and request.
    GtkWindow* parent;
};

void release (Pending* pending)
{
    g_object_unref (pending->request);
    g_object_unref (pending->view);
    delete pending;
}

// Every file under the folder, its subfolders included (links to folders are not followed), in name order.
std::vector<std::string> filesUnder (const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    // Any error, at the start or part way through, ends the walk with the files found so far;
    // folders that deny permission are skipped.
    for (fs::recursive_directory_iterator it (folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment (error))
        if (it->is_regular_file (error))
            files.push_back (it->path().string());
    std::sort (files.begin(), files.end());
    return files;
}

void onFolderResponse (GtkDialog* dialog, gint response, gpointer data)
{
    auto* pending = static_cast<Pending*> (data);
    // The filename is read before the dialog is destroyed below.
    char* folder =
        response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename (GTK_FILE_CHOOSER (dialog)) : nullptr;
    gtk_widget_destroy (GTK_WIDGET (dialog));

    if (folder == nullptr)
    {
        webkit_file_chooser_request_cancel (pending->request);
        release (pending);
        return;
    }

    const auto files = filesUnder (folder);
    g_free (folder);
    std::vector<const gchar*> paths;
    // The pointers refer to the strings in files, which outlive the select_files call; the
    // trailing null ends the array.
    paths.reserve (files.size() + 1);
    for (const auto& file : files)
        paths.push_back (file.c_str());
    paths.push_back (nullptr);
    webkit_file_chooser_request_select_files (pending->request, paths.data());
    release (pending);
}

void chooseFolder (Pending* pending)
{
    auto* dialog =
        gtk_file_chooser_dialog_new ("Elige una carpeta", pending->parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                     "_Cancelar", GTK_RESPONSE_CANCEL, "_Elegir", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response (GTK_DIALOG (dialog), GTK_RESPONSE_ACCEPT);
    // In a folder of its own from the start: in the recent files, which hold no folders, nothing can be chosen.
    gtk_file_chooser_set_current_folder (GTK_FILE_CHOOSER (dialog), g_get_home_dir());
    gtk_window_set_modal (GTK_WINDOW (dialog), TRUE);
    g_signal_connect (dialog, "response", G_CALLBACK (onFolderResponse), pending);
    gtk_widget_show (dialog);
}

void onFieldKnown (GObject* source, GAsyncResult* result, gpointer data)
{
    auto* pending = static_cast<Pending*> (data);
    auto* value = webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (source), result, nullptr);
    const bool folder = value != nullptr && jsc_value_is_boolean (value) && jsc_value_to_boolean (value);
    if (value != nullptr)
        g_object_unref (value);

    if (folder)
    {
        chooseFolder (pending);
        return;
    }
    // Any other field: WebKit's own chooser, as if this handler had not been there.
    WEBKIT_WEB_VIEW_GET_CLASS (pending->view)->run_file_chooser (pending->view, pending->request);
    release (pending);
}
} // namespace

void addFolderFieldWatch (WebKitUserContentManager* content)
{
    auto* script =
        webkit_user_script_new_for_world (watchScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, helperWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script (content, script);
    webkit_user_script_unref (script);
}

gboolean onRunFileChooser (WebKitWebView* view, WebKitFileChooserRequest* request, gpointer parentWindow)
{
    // References on the view and request keep both alive across the asynchronous script call;
    // release drops them.
    auto* pending = new Pending{WEBKIT_WEB_VIEW (g_object_ref (view)),
                                WEBKIT_FILE_CHOOSER_REQUEST (g_object_ref (request)), GTK_WINDOW (parentWindow)};
    // Returning TRUE claims the request. The script runs in the helper world, where the watch
    // script set the flag.
    webkit_web_view_evaluate_javascript (view, takeScript, -1, helperWorld, nullptr, nullptr, onFieldKnown, pending);
    return TRUE;
}
