// tembrel-webview-helper: shows one page with WebKitGTK inside a GtkPlug and talks to the program that started
// it over the socket on descriptor 3. It exits when that socket closes or when its parent dies.
//
// Usage: tembrel-webview-helper --parent <pid> [--data-dir <folder>] [--native-integration]
//                               [--allowed-origin <origin>] [--background <AARRGGBB>]
//                               [--request-body-limit <bytes>]

#include "../protocol/HelperFrames.h"
#include "BackendScript.h"
#include "ContextMenu.h"
#include "FolderChooser.h"
#include "PaintMarkScript.h"
#include "PostedBodies.h"

#include <X11/extensions/render.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <glib/gstdio.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace frames = tembrel::web::frames;

namespace
{
constexpr int channelFd = 3;

// Bytes of a finished download that are still sent to the program; a page makes small files.
constexpr gsize maxDownloadSize = 256u * 1024u * 1024u;

// Where the page comes from: the juce scheme's fixed origin.
constexpr const char* pageOrigin = "juce://juce.backend";

struct Settings
{
    long parentPid = 0;
    std::string dataDir;
    std::string allowedOrigin;
    GdkRGBA background{1.0, 1.0, 1.0, 1.0};
    bool nativeIntegration = false;
    std::uint64_t requestBodyLimit = 0; // 0: the page sends no request bodies
    int scale = 0;                      // the program's drawing scale; 0: GTK's own
    double dpiScale = 0;                // a factor on GTK's text scale; 0: none
};

struct Helper
{
    Settings settings;
    frames::Splitter splitter;
    WebKitWebView* view = nullptr;
    std::string downloadDir;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, WebKitURISchemeRequest*> resourceRequests;
    std::map<std::uint64_t, WebKitPolicyDecision*> navigationRequests;
    std::unique_ptr<PostedBodies> postedBodies;
    bool loadFailed = false;
    bool quitting = false;
    bool terminated = false; // by SIGTERM
};

void quit (Helper& helper)
{
    if (!helper.quitting)
    {
        helper.quitting = true;
        if (gtk_main_level() > 0)
            gtk_main_quit();
    }
}

void sendFrame (Helper& helper, frames::Writer&& writer)
{
    if (helper.quitting)
        return;
    const auto frame = writer.take();
    std::size_t sent = 0;
    while (sent < frame.size())
    {
        const auto n = ::send (channelFd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            quit (helper);
            return;
        }
        sent += static_cast<std::size_t> (n);
    }
}

void fatal (const char* reason)
{
    const auto frame = frames::Writer (frames::Type::fatal).text (reason).take();
    [[maybe_unused]] const auto n = ::send (channelFd, frame.data(), frame.size(), MSG_NOSIGNAL);
    std::fprintf (stderr, "tembrel-webview-helper: %s\n", reason);
}

//==============================================================================
// Resources

void onSchemeRequest (WebKitURISchemeRequest* request, gpointer data)
{
    auto& helper = *static_cast<Helper*> (data);
    const auto id = helper.nextId++;
    helper.resourceRequests[id] = WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request));
    sendFrame (helper, std::move (frames::Writer (frames::Type::resourceRequest)
                                      .u64 (id)
                                      .text (webkit_uri_scheme_request_get_uri (request))));
}

void finishResource (Helper& helper, frames::Reader& in)
{
    const auto id = in.u64();
    const auto status = in.u32();
    const std::string mime (in.text());
    const auto body = in.text();
    if (in.failed())
        return;
    const auto found = helper.resourceRequests.find (id);
    if (found == helper.resourceRequests.end())
    {
        if (helper.postedBodies != nullptr)
            helper.postedBodies->finish (id, status, mime, body);
        return;
    }

    auto* request = found->second;
    helper.resourceRequests.erase (found);

    auto* bytes = g_bytes_new (body.data(), body.size());
    auto* stream = g_memory_input_stream_new_from_bytes (bytes);
    auto* response = webkit_uri_scheme_response_new (stream, static_cast<gint64> (body.size()));
    webkit_uri_scheme_response_set_status (response, status, status == 200 ? "OK" : "Not Found");
    if (!mime.empty())
        webkit_uri_scheme_response_set_content_type (response, mime.c_str());

    auto* headers = soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append (headers, "Cache-Control", "no-cache");
    if (!helper.settings.allowedOrigin.empty())
        soup_message_headers_append (headers, "Access-Control-Allow-Origin", helper.settings.allowedOrigin.c_str());
    webkit_uri_scheme_response_set_http_headers (response, headers); // takes the headers

    webkit_uri_scheme_request_finish_with_response (request, response);
    g_object_unref (response);
    g_object_unref (stream);
    g_bytes_unref (bytes);
    g_object_unref (request);
}

//==============================================================================
// Navigation and new windows

// The page's own data (blob: and data: addresses). An anchor with "download" on one of them becomes a download
// once its navigation is allowed, without any response; a real navigation to one gets a response first, and the
// program is asked then.
bool isPageData (const char* uri)
{
    return uri != nullptr && (g_str_has_prefix (uri, "blob:") || g_str_has_prefix (uri, "data:"));
}

void askProgram (Helper& helper, WebKitPolicyDecision* decision, const char* uri)
{
    const auto id = helper.nextId++;
    helper.navigationRequests[id] = WEBKIT_POLICY_DECISION (g_object_ref (decision));
    sendFrame (helper, std::move (frames::Writer (frames::Type::navigationRequest).u64 (id).text (uri ? uri : "")));
}

const char* navigationUri (WebKitPolicyDecision* decision)
{
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
    return webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));
}

gboolean onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto& helper = *static_cast<Helper*> (data);

    switch (type)
    {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        {
            const char* uri = navigationUri (decision);
            if (isPageData (uri))
                webkit_policy_decision_use (decision);
            else
                askProgram (helper, decision, uri);
            return TRUE;
        }

        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        {
            const char* uri = navigationUri (decision);
            if (uri != nullptr && *uri != '\0')
                sendFrame (helper, std::move (frames::Writer (frames::Type::newWindow).text (uri)));
            webkit_policy_decision_ignore (decision);
            return TRUE;
        }

        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION (decision);
            const char* uri = webkit_uri_request_get_uri (webkit_response_policy_decision_get_request (response));
            if (!webkit_response_policy_decision_is_main_frame_main_resource (response) || !isPageData (uri))
                return FALSE;
            askProgram (helper, decision, uri);
            return TRUE;
        }

        default:
            return FALSE;
    }
}

void finishNavigation (Helper& helper, frames::Reader& in)
{
    const auto id = in.u64();
    const bool allowed = in.u8() != 0;
    const auto found = helper.navigationRequests.find (id);
    if (in.failed() || found == helper.navigationRequests.end())
        return;

    auto* decision = found->second;
    helper.navigationRequests.erase (found);
    if (allowed)
        webkit_policy_decision_use (decision);
    else
        webkit_policy_decision_ignore (decision);
    g_object_unref (decision);
}

// A page that opens a window without a navigation policy decision: report it, open nothing.
GtkWidget* onCreate (WebKitWebView*, WebKitNavigationAction* action, gpointer data)
{
    auto& helper = *static_cast<Helper*> (data);
    const char* uri = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));
    if (uri != nullptr && *uri != '\0')
        sendFrame (helper, std::move (frames::Writer (frames::Type::newWindow).text (uri)));
    return nullptr;
}

void onLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto& helper = *static_cast<Helper*> (data);
    if (event == WEBKIT_LOAD_STARTED)
        helper.loadFailed = false;
    if (event != WEBKIT_LOAD_FINISHED || helper.loadFailed)
        return;
    const char* uri = webkit_web_view_get_uri (view);
    sendFrame (helper, std::move (frames::Writer (frames::Type::loadFinished).text (uri ? uri : "")));
}

// A load that failed or was cancelled (a refused response) also ends with "finished"; that one is not reported.
gboolean onLoadFailed (WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data)
{
    static_cast<Helper*> (data)->loadFailed = true;
    return FALSE;
}

void onWebProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data)
{
    fatal (frames::webProcessEndedReason.data());
    quit (*static_cast<Helper*> (data));
}

//==============================================================================
// Page messages and scripts

void onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    auto* value = webkit_javascript_result_get_js_value (result);
    if (!jsc_value_is_string (value))
        return;
    char* text = jsc_value_to_string (value);
    sendFrame (*static_cast<Helper*> (data), std::move (frames::Writer (frames::Type::pageMessage).text (text)));
    g_free (text);
}

struct Evaluation
{
    Helper* helper;
    std::uint64_t id;
};

enum EvaluationStatus : std::uint8_t
{
    evaluationOk = 0,
    evaluationException = 1,
    evaluationUnsupported = 2
};

void onEvaluated (GObject* source, GAsyncResult* asyncResult, gpointer data)
{
    auto* evaluation = static_cast<Evaluation*> (data);
    GError* error = nullptr;
    auto* value = webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (source), asyncResult, &error);

    auto out = frames::Writer (frames::Type::evaluationResult);
    out.u64 (evaluation->id);
    if (value == nullptr)
    {
        out.u8 (evaluationException).text (error != nullptr ? error->message : "");
    }
    else if (jsc_value_is_undefined (value))
    {
        out.u8 (evaluationOk).text ("");
    }
    else
    {
        char* json = jsc_value_to_json (value, 0);
        if (json != nullptr)
            out.u8 (evaluationOk).text (json);
        else
            out.u8 (evaluationUnsupported).text ("the value has no JSON form");
        g_free (json);
    }
    sendFrame (*evaluation->helper, std::move (out));

    if (error != nullptr)
        g_error_free (error);
    if (value != nullptr)
        g_object_unref (value);
    delete evaluation;
}

void evaluate (Helper& helper, frames::Reader& in)
{
    const auto id = in.u64();
    const auto script = in.text();
    if (in.failed())
        return;
    if (id == 0)
    {
        webkit_web_view_evaluate_javascript (helper.view, script.data(), static_cast<gssize> (script.size()), nullptr,
                                             nullptr, nullptr, nullptr, nullptr);
        return;
    }
    webkit_web_view_evaluate_javascript (helper.view, script.data(), static_cast<gssize> (script.size()), nullptr,
                                         nullptr, nullptr, onEvaluated, new Evaluation{&helper, id});
}

//==============================================================================
// Downloads: written to a private folder, then handed to the program, which asks the user where to keep them.

gboolean onDecideDestination (WebKitDownload* download, gchar* suggestedName, gpointer data)
{
    auto& helper = *static_cast<Helper*> (data);
    if (helper.downloadDir.empty())
    {
        webkit_download_cancel (download);
        return TRUE;
    }
    const auto path = helper.downloadDir + "/" + std::to_string (helper.nextId++);
    g_object_set_data_full (G_OBJECT (download), "tembrel-name", g_strdup (suggestedName ? suggestedName : ""), g_free);
    g_object_set_data_full (G_OBJECT (download), "tembrel-path", g_strdup (path.c_str()), g_free);
    char* uri = g_filename_to_uri (path.c_str(), nullptr, nullptr);
    webkit_download_set_allow_overwrite (download, TRUE);
    webkit_download_set_destination (download, uri);
    g_free (uri);
    return TRUE;
}

void onDownloadFinished (WebKitDownload* download, gpointer data)
{
    auto& helper = *static_cast<Helper*> (data);
    const auto* path = static_cast<const char*> (g_object_get_data (G_OBJECT (download), "tembrel-path"));
    const auto* name = static_cast<const char*> (g_object_get_data (G_OBJECT (download), "tembrel-name"));
    if (path == nullptr || g_object_get_data (G_OBJECT (download), "tembrel-failed") != nullptr)
    {
        if (path != nullptr)
            g_unlink (path);
        return;
    }

    gchar* contents = nullptr;
    gsize size = 0;
    if (g_file_get_contents (path, &contents, &size, nullptr) && size <= maxDownloadSize)
        sendFrame (
            helper,
            std::move (
                frames::Writer (frames::Type::download).text (name != nullptr ? name : "").bytes (contents, size)));
    g_free (contents);
    g_unlink (path);
}

void onDownloadFailed (WebKitDownload* download, GError*, gpointer)
{
    g_object_set_data (G_OBJECT (download), "tembrel-failed", GINT_TO_POINTER (1));
}

void onDownloadStarted (WebKitWebContext*, WebKitDownload* download, gpointer data)
{
    g_signal_connect (download, "decide-destination", G_CALLBACK (onDecideDestination), data);
    g_signal_connect (download, "failed", G_CALLBACK (onDownloadFailed), data);
    g_signal_connect (download, "finished", G_CALLBACK (onDownloadFinished), data);
}

//==============================================================================
// The channel

void handleFrame (Helper& helper, const std::string& body)
{
    frames::Reader in (body);
    switch (in.type())
    {
        case frames::Type::navigate:
        {
            const std::string uri (in.text());
            if (!in.failed())
                webkit_web_view_load_uri (helper.view, uri.c_str());
            break;
        }
        case frames::Type::evaluate:
            evaluate (helper, in);
            break;
        case frames::Type::resourceReply:
            finishResource (helper, in);
            break;
        case frames::Type::navigationDecision:
            finishNavigation (helper, in);
            break;
        case frames::Type::visibility:
        {
            const bool shown = in.u8() != 0;
            if (!in.failed())
                gtk_widget_set_visible (GTK_WIDGET (helper.view), shown);
            break;
        }
        default:
            break;
    }
}

gboolean onChannel (gint, GIOCondition condition, gpointer data)
{
    auto& helper = *static_cast<Helper*> (data);
    if ((condition & G_IO_IN) != 0)
    {
        char buffer[65536];
        const auto n = ::recv (channelFd, buffer, sizeof (buffer), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return G_SOURCE_CONTINUE;
        if (n <= 0)
        {
            quit (helper);
            return G_SOURCE_REMOVE;
        }
        helper.splitter.append (buffer, static_cast<std::size_t> (n));
        std::string body;
        while (!helper.quitting && helper.splitter.next (body))
            handleFrame (helper, body);
        if (helper.splitter.broken())
        {
            quit (helper);
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }
    quit (helper);
    return G_SOURCE_REMOVE;
}

//==============================================================================
// The plug's window

// The program takes the view out of its window (back to the root window) before it closes the channel, and GTK
// then asks the plug to close as if its user had. It stays until the channel closes, which ends the helper.
gboolean onPlugDelete (GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

// The program's window went with the plug's inside it (the program died, or its window was destroyed from outside):
// there is nothing left to show in. GDK is not told, since it would warn about windows destroyed behind its back.
GdkFilterReturn onXEvent (GdkXEvent* xevent, GdkEvent*, gpointer data)
{
    const auto* event = static_cast<const XEvent*> (xevent);
    if (event->type != DestroyNotify)
        return GDK_FILTER_CONTINUE;
    auto* window = gdk_x11_window_lookup_for_display (gdk_display_get_default(), event->xdestroywindow.window);
    if (window == nullptr || gdk_window_is_destroyed (window) ||
        gdk_window_get_window_type (window) == GDK_WINDOW_FOREIGN)
        return GDK_FILTER_CONTINUE;
    quit (*static_cast<Helper*> (data));
    return GDK_FILTER_REMOVE;
}

// Until that DestroyNotify is read, what was drawing inside the plug fails: requests on its windows and on what was
// made for them (pixmaps, graphics contexts, RENDER pictures, by GDK, cairo or WebKit) end with errors that name a
// resource that is gone or was never made. Those say nothing new. Errors about the program's own window (foreign
// here) still go to GDK, whose error traps watch for them, as does every other error.
XErrorHandler gdkErrorHandler = nullptr;
int renderBadPicture = -1;

bool namesAGoneResource (const XErrorEvent& error)
{
    switch (error.error_code)
    {
        case BadWindow:
        case BadDrawable:
        case BadPixmap:
        case BadGC:
        {
            auto* window = gdk_x11_window_lookup_for_display (gdk_display_get_default(), error.resourceid);
            return window == nullptr || gdk_window_get_window_type (window) != GDK_WINDOW_FOREIGN;
        }
        default:
            return error.error_code == renderBadPicture;
    }
}

int onXError (Display* display, XErrorEvent* error)
{
    if (namesAGoneResource (*error))
        return 0;
    return gdkErrorHandler != nullptr ? gdkErrorHandler (display, error) : 0;
}

void quietenErrorsOfAVanishedPlug()
{
    auto* display = GDK_DISPLAY_XDISPLAY (gdk_display_get_default());
    int opcode = 0, firstEvent = 0, firstError = 0;
    if (XQueryExtension (display, "RENDER", &opcode, &firstEvent, &firstError))
        renderBadPicture = firstError + BadPicture;
    gdkErrorHandler = XSetErrorHandler (onXError);
}

//==============================================================================

gboolean onTerminate (gpointer data)
{
    auto& helper = *static_cast<Helper*> (data);
    helper.terminated = true;
    quit (helper);
    return G_SOURCE_REMOVE;
}

// WebKit's network process writes the page's storage when its connection closes. A helper started right after this
// one must find that written, so the helper ends only after its own processes have.
void waitForWebKitProcesses()
{
    const auto limit = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (g_get_monotonic_time() < limit)
    {
        g_main_context_iteration (nullptr, FALSE);
        const auto pid = ::waitpid (-1, nullptr, WNOHANG);
        if (pid < 0 && errno == ECHILD)
            return;
        if (pid == 0)
            g_usleep (10000);
    }
}

bool parseArguments (int argc, char** argv, Settings& settings)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--parent" && hasValue)
            settings.parentPid = std::strtol (argv[++i], nullptr, 10);
        else if (arg == "--data-dir" && hasValue)
            settings.dataDir = argv[++i];
        else if (arg == "--allowed-origin" && hasValue)
            settings.allowedOrigin = argv[++i];
        else if (arg == "--request-body-limit" && hasValue)
            settings.requestBodyLimit = std::strtoull (argv[++i], nullptr, 10);
        else if (arg == "--scale" && hasValue)
            settings.scale = std::atoi (argv[++i]);
        else if (arg == "--dpi-scale" && hasValue)
            settings.dpiScale = g_ascii_strtod (argv[++i], nullptr);
        else if (arg == "--native-integration")
            settings.nativeIntegration = true;
        else if (arg == "--background" && hasValue)
        {
            const auto argb = static_cast<std::uint32_t> (std::strtoul (argv[++i], nullptr, 16));
            const auto channel = [argb] (int shift) { return static_cast<double> ((argb >> shift) & 0xffu) / 255.0; };
            settings.background = {channel (16), channel (8), channel (0), channel (24)};
        }
        else
            return false;
    }
    return settings.parentPid > 0;
}

// Descriptors inherited by accident (the program's devices and files) are not the helper's business.
void closeInheritedDescriptors()
{
    if (::close_range (channelFd + 1, ~0u, 0) == 0)
        return;
    const long maxFd = ::sysconf (_SC_OPEN_MAX);
    for (int fd = channelFd + 1; fd < (maxFd > 0 ? maxFd : 1024); ++fd)
        ::close (fd);
}

// Every connection to the listener for the page's bodies takes a descriptor, and so do WebKit's and GTK's own
// needs: the helper takes all the descriptors it may. The listener does not count on it (it caps its connections).
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit (RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max)
    {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit (RLIMIT_NOFILE, &limit);
    }
}

WebKitWebContext* makeContext (Helper& helper)
{
    const auto& dataDir = helper.settings.dataDir;
    WebKitWebsiteDataManager* manager = nullptr;
    if (!dataDir.empty())
    {
        g_mkdir_with_parents (dataDir.c_str(), 0700);
        const auto cacheDir = dataDir + "/Cache";
        manager = webkit_website_data_manager_new ("base-data-directory", dataDir.c_str(), "base-cache-directory",
                                                   cacheDir.c_str(), nullptr);
    }
    else
    {
        manager = webkit_website_data_manager_new_ephemeral();
    }

    auto* context = webkit_web_context_new_with_website_data_manager (manager);
    g_object_unref (manager);

    auto* security = webkit_web_context_get_security_manager (context);
    webkit_security_manager_register_uri_scheme_as_secure (security, "juce");
    webkit_security_manager_register_uri_scheme_as_cors_enabled (security, "juce");
    webkit_web_context_register_uri_scheme (context, "juce", onSchemeRequest, &helper, nullptr);
    g_signal_connect (context, "download-started", G_CALLBACK (onDownloadStarted), &helper);
    return context;
}

WebKitUserContentManager* makeContentManager (Helper& helper)
{
    auto* content = webkit_user_content_manager_new();
    {
        auto* script = webkit_user_script_new (paintMarkScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script (content, script);
        webkit_user_script_unref (script);
    }
    addFolderFieldWatch (content);
    if (helper.settings.nativeIntegration)
    {
        g_signal_connect (content, "script-message-received::__JUCE__", G_CALLBACK (onScriptMessage), &helper);
        webkit_user_content_manager_register_script_message_handler (content, "__JUCE__");
        auto* script = webkit_user_script_new (backendScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script (content, script);
        webkit_user_script_unref (script);
    }
    if (helper.postedBodies != nullptr && !helper.postedBodies->root().empty())
    {
        // The address is plain ASCII (digits, hex and punctuation), so it goes between quotes as it is.
        const auto source =
            "if (window.__JUCE__) window.__JUCE__.requestBodyRoot = \"" + helper.postedBodies->root() + "\";";
        auto* script = webkit_user_script_new (source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script (content, script);
        webkit_user_script_unref (script);
    }
    return content;
}

// The plug's window shows this colour wherever the view has not drawn (before the first frame, while hidden).
void paintBackground (GtkWidget* plug, const GdkRGBA& colour)
{
    char* rgba = gdk_rgba_to_string (&colour);
    char* css = g_strdup_printf ("window { background-color: %s; }", rgba);
    auto* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data (provider, css, -1, nullptr);
    gtk_style_context_add_provider (gtk_widget_get_style_context (plug), GTK_STYLE_PROVIDER (provider),
                                    GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref (provider);
    g_free (css);
    g_free (rgba);
}

} // namespace

int main (int argc, char** argv)
{
    Helper helper;
    if (!parseArguments (argc, argv, helper.settings))
    {
        std::fprintf (stderr, "usage: tembrel-webview-helper --parent <pid> [--data-dir <folder>] "
                              "[--native-integration] [--allowed-origin <origin>] [--background <AARRGGBB>] "
                              "[--request-body-limit <bytes>] [--scale <n>] [--dpi-scale <factor>]\n");
        return 2;
    }

    // Die with the program; if it is already gone, do not start at all.
    ::prctl (PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != static_cast<pid_t> (helper.settings.parentPid))
        return 1;

    closeInheritedDescriptors();
    raiseDescriptorLimit();
    ::signal (SIGPIPE, SIG_IGN);

    // The page draws at the scale of the program's window around it, whatever GTK would read from the desktop.
    if (helper.settings.scale > 0)
        g_setenv ("GDK_SCALE", std::to_string (helper.settings.scale).c_str(), TRUE);
    // Its text resolution is kept from zooming the page once more (the user's own GDK_DPI_SCALE stays a factor).
    if (helper.settings.dpiScale > 0)
    {
        const char* own = g_getenv ("GDK_DPI_SCALE");
        const double base = own != nullptr && g_ascii_strtod (own, nullptr) > 0 ? g_ascii_strtod (own, nullptr) : 1.0;
        char text[G_ASCII_DTOSTR_BUF_SIZE];
        g_setenv ("GDK_DPI_SCALE", g_ascii_dtostr (text, sizeof text, base * helper.settings.dpiScale), TRUE);
    }
    // The page is embedded into an X11 window.
    gdk_set_allowed_backends ("x11");
    if (!gtk_init_check (&argc, &argv))
    {
        fatal ("no display");
        return 1;
    }

    char* downloadDir = g_dir_make_tmp ("tembrel-webview-XXXXXX", nullptr);
    if (downloadDir != nullptr)
        helper.downloadDir = downloadDir;
    g_free (downloadDir);

    if (helper.settings.nativeIntegration && helper.settings.requestBodyLimit > 0)
        helper.postedBodies = std::make_unique<PostedBodies> (
            pageOrigin, helper.settings.requestBodyLimit, helper.nextId,
            PostedBodies::Forward{
                [&helper] (std::uint64_t id, std::string_view path, std::uint64_t declared) {
                    sendFrame (
                        helper,
                        std::move (frames::Writer (frames::Type::postRequest).u64 (id).text (path).u64 (declared)));
                },
                [&helper] (std::uint64_t id, std::string_view part)
                {
                    sendFrame (helper, std::move (frames::Writer (frames::Type::postBody)
                                                      .reserve (part.size() + 16)
                                                      .u64 (id)
                                                      .bytes (part.data(), part.size())));
                },
                [&helper] (std::uint64_t id, frames::PostOutcome outcome)
                {
                    sendFrame (
                        helper,
                        std::move (
                            frames::Writer (frames::Type::postEnd).u64 (id).u8 (static_cast<std::uint8_t> (outcome))));
                }});

    auto* context = makeContext (helper);
    auto* content = makeContentManager (helper);

    auto* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically (settings, TRUE);
    // The page learns of it from paintMarkScript.
    webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    auto* viewWidget = GTK_WIDGET (g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                                 content, "settings", settings, nullptr));
    helper.view = WEBKIT_WEB_VIEW (viewWidget);
    g_object_unref (settings);
    g_object_unref (content);

    g_signal_connect (viewWidget, "decide-policy", G_CALLBACK (onDecidePolicy), &helper);
    g_signal_connect (viewWidget, "create", G_CALLBACK (onCreate), &helper);
    g_signal_connect (viewWidget, "load-changed", G_CALLBACK (onLoadChanged), &helper);
    g_signal_connect (viewWidget, "load-failed", G_CALLBACK (onLoadFailed), &helper);
    g_signal_connect (viewWidget, "web-process-terminated", G_CALLBACK (onWebProcessTerminated), &helper);

    // The page's own colour from the first frame on, in WebKit and in the window around it.
    webkit_web_view_set_background_color (helper.view, &helper.settings.background);
    // Both are held until the end, whatever else destroys them meanwhile.
    auto* plug = GTK_WIDGET (g_object_ref (gtk_plug_new (0)));
    g_object_ref (viewWidget);
    paintBackground (plug, helper.settings.background);
    gtk_container_add (GTK_CONTAINER (plug), viewWidget);
    g_signal_connect (plug, "delete-event", G_CALLBACK (onPlugDelete), &helper);
    g_signal_connect (viewWidget, "context-menu", G_CALLBACK (onContextMenu), nullptr);
    g_signal_connect (viewWidget, "run-file-chooser", G_CALLBACK (onRunFileChooser), plug);
    gtk_widget_show_all (plug);
    // The view is the plug's focus widget: when the program gives the embedded window the keyboard, the page has it.
    gtk_widget_grab_focus (viewWidget);
    const auto plugId = static_cast<std::uint64_t> (gtk_plug_get_id (GTK_PLUG (plug)));
    gdk_window_add_filter (nullptr, onXEvent, &helper);
    quietenErrorsOfAVanishedPlug();

    g_unix_fd_add (channelFd, static_cast<GIOCondition> (G_IO_IN | G_IO_HUP | G_IO_ERR), onChannel, &helper);
    sendFrame (helper, std::move (frames::Writer (frames::Type::ready).u64 (plugId)));

    g_unix_signal_add (SIGTERM, onTerminate, &helper);

    if (!helper.quitting)
        gtk_main();

    // The windows may be gone with the program's by now, so X errors from here on say nothing new.
    auto* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push (display);
    gdk_window_remove_filter (nullptr, onXEvent, &helper);

    helper.postedBodies.reset();
    for (auto& [id, request] : helper.resourceRequests)
        g_object_unref (request);
    for (auto& [id, decision] : helper.navigationRequests)
        g_object_unref (decision);
    g_signal_handlers_disconnect_by_data (viewWidget, &helper);
    g_signal_handlers_disconnect_by_data (viewWidget, plug);
    g_signal_handlers_disconnect_by_data (plug, &helper);
    gtk_widget_destroy (plug);
    g_object_unref (viewWidget);
    g_object_unref (plug);
    g_object_unref (context);
    waitForWebKitProcesses();
    gdk_x11_display_error_trap_pop_ignored (display);
    if (!helper.downloadDir.empty())
        g_rmdir (helper.downloadDir.c_str());

    // Tidied up, the helper still ends as SIGTERM asked, so the program learns what ended it.
    if (helper.terminated)
    {
        ::signal (SIGTERM, SIG_DFL);
        ::raise (SIGTERM);
    }
    return 0;
}
