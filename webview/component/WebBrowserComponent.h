#pragma once

#include "../../engine/SharedBytes.h"
#include "WebViewFailure.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace tembrel::web
{
/** A web view with the programming surface of JUCE 8's WebBrowserComponent, for Linux.

    The page runs in a separate helper program (tembrel-webview-helper, GTK + WebKitGTK) whose window is embedded
    here with juce::XEmbedComponent. The helper is looked for beside the running module (the standalone program,
    the VST3 module or a test program) unless Options::withHelperExecutable names another one.

    - Resources: every request for juce://juce.backend/... is answered on the message thread by the resource
      provider (200 with the MIME type, or 404 when it returns nothing). The provider receives the address after
      the host: it starts with "/" and keeps any query ("/", "/index.html?v=1"). The origin is fixed, so the page's
      local storage and IndexedDB live on across runs in the user data folder.
    - Request bodies (an addition to JUCE 8's interface): with a request-body provider, the page finds
      window.__JUCE__.requestBodyRoot, an address ending with "/"; a POST request under it (from the page only)
      reaches the provider on the message thread with the address after the root (starting with "/", query
      kept) and its body, and its answer goes back as the resource provider's does (404 when it returns
      nothing). The body's bytes never pass through the page's script: a File sent as the body goes from
      WebKit's network process through the helper as it is, part by part as it arrives, into one block that
      the provider may keep. A body longer than the provider's limit is not read
      whole; the provider is told so, without the body.
    - Native integration: the page finds window.__JUCE__.backend with emitEvent (id, payload),
      addEventListener (id, fn) -> handle, removeEventListener (handle) and emitByBackend (id, jsonText). Events
      from the page reach the listeners of that event on the message thread, in the order they were sent.
    - Navigation: every navigation of the main page (and of frames inside it) asks pageAboutToLoad first; one to
      the page's own data (blob: or data:) is asked when its content arrives, since until then it may still turn
      out to be a download. Requests for a new window go to newWindowAttemptingToLoad and never open anything in
      the view.
    - Downloads started by the page (an anchor with "download", for instance on a blob address) arrive at
      downloadRequested, whose default asks the user where to save them in a native save dialog.
    - Visibility: while the component is not showing (hidden, its window minimised, or a window around it unmapped
      by a host) the helper hides the view, so WebKit draws nothing and the page's document is hidden.
    - X errors: every X request about the helper's window, which goes away with its process, is made under this
      module's own error handler (XErrorTrap), so a host whose handler ends the program on such an error lives on.
    - Failure: when the helper cannot start, or ends, webViewFailed is called once with the cause and the
      component paints a plain background; the rest of the program carries on, and restartWebView can start a new
      helper.

    Every callback runs on the message thread. */
class WebBrowserComponent : public juce::Component, private juce::Timer
{
public:
    /** A file served to the page. */
    struct Resource
    {
        std::vector<std::byte> data;
        juce::String mimeType;
    };

    using ResourceProvider = std::function<std::optional<Resource> (const juce::String& path)>;

    /** The body of a POST request: its bytes (valid during the call only), or, when `complete` is false, none
        because it was longer than the limit given with the provider. `kept`, when there, holds the same bytes
        and may be kept by the provider instead of copying them. */
    struct RequestBody
    {
        const std::byte* data = nullptr;
        std::size_t size = 0;
        bool complete = true;
        SharedBytes::Ptr kept;
    };

    using RequestBodyProvider =
        std::function<std::optional<Resource> (const juce::String& path, const RequestBody& body)>;
    using NativeEventListener = std::function<void (const juce::var&)>;

    //==============================================================================
    class Options
    {
    public:
        /** Both choices mean the platform's own engine (WebKitGTK) here. */
        enum class Backend
        {
            defaultBackend,
            webview2
        };

        /** The WebView2 settings that mean something on this platform. */
        class WinWebView2
        {
        public:
            /** The folder that keeps the page's storage (WebKit's website-data base directory). */
            WinWebView2 withUserDataFolder (const juce::File& folder) const;
            /** The engine shows no status bar here; kept so that options read as on Windows. */
            WinWebView2 withStatusBarDisabled() const;
            /** What the view shows before and behind the page (white unless given): the component, the
                helper's window and WebKit's own background, so no other colour flashes while the page loads. */
            WinWebView2 withBackgroundColour (juce::Colour colour) const;

            juce::File getUserDataFolder() const { return userDataFolder; }
            bool getIsStatusBarDisabled() const noexcept { return statusBarDisabled; }
            juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }

        private:
            juce::File userDataFolder;
            bool statusBarDisabled = false;
            juce::Colour backgroundColour = juce::Colours::white;
        };

        Options withBackend (Backend backend) const;
        /** The page always stays loaded while hidden here; the flag is kept for the reader. */
        Options withKeepPageLoadedWhenBrowserIsHidden() const;
        /** Without native integration the page gets no window.__JUCE__ object and no events. */
        Options withNativeIntegrationEnabled (bool enabled = true) const;
        /** allowedOrigin, when given, is sent as the Access-Control-Allow-Origin header of every resource. */
        Options withResourceProvider (ResourceProvider provider,
                                      std::optional<juce::String> allowedOrigin = std::nullopt) const;
        /** Several listeners may be added, also for the same event; they are called in the order added. */
        /** Answers the page's POST requests under window.__JUCE__.requestBodyRoot, with bodies of at most
            maxBodySize bytes read (needs native integration). */
        Options withRequestBodyProvider (RequestBodyProvider provider, std::size_t maxBodySize) const;
        Options withEventListener (const juce::Identifier& eventId, NativeEventListener listener) const;
        Options withWinWebView2Options (const WinWebView2& options) const;
        /** The helper program to start instead of the one installed beside the running module. */
        Options withHelperExecutable (const juce::File& helper) const;

        Backend getBackend() const noexcept { return backend; }
        bool keepsPageLoadedWhenBrowserIsHidden() const noexcept { return keepPageLoaded; }
        bool getNativeIntegrationsEnabled() const noexcept { return nativeIntegration; }
        const ResourceProvider& getResourceProvider() const noexcept { return resourceProvider; }
        const std::optional<juce::String>& getAllowedOrigin() const noexcept { return allowedOrigin; }
        const RequestBodyProvider& getRequestBodyProvider() const noexcept { return requestBodyProvider; }
        std::size_t getMaxRequestBodySize() const noexcept { return maxRequestBodySize; }
        const std::vector<std::pair<juce::Identifier, NativeEventListener>>& getEventListeners() const noexcept
        {
            return eventListeners;
        }
        const WinWebView2& getWinWebView2BackendOptions() const noexcept { return winWebView2; }
        const juce::File& getHelperExecutable() const noexcept { return helperExecutable; }

    private:
        Backend backend = Backend::defaultBackend;
        bool keepPageLoaded = false;
        bool nativeIntegration = false;
        ResourceProvider resourceProvider;
        std::optional<juce::String> allowedOrigin;
        RequestBodyProvider requestBodyProvider;
        std::size_t maxRequestBodySize = 0;
        std::vector<std::pair<juce::Identifier, NativeEventListener>> eventListeners;
        WinWebView2 winWebView2;
        juce::File helperExecutable;
    };

    //==============================================================================
    /** What a script evaluated by evaluateJavascript gave back. */
    class EvaluationResult
    {
    public:
        struct Error
        {
            enum class Type
            {
                unknown,
                javascriptException,
                unsupportedReturnType
            };

            Type type = Type::unknown;
            juce::String message;
        };

        explicit EvaluationResult (const juce::var& result) : value (std::in_place_index<0>, result) {}
        explicit EvaluationResult (const Error& error) : value (std::in_place_index<1>, error) {}

        /** The script's value converted through JSON (undefined becomes a void var); null on error. */
        const juce::var* getResult() const { return std::get_if<0> (&value); }
        const Error* getError() const { return std::get_if<1> (&value); }

    private:
        std::variant<juce::var, Error> value;
    };

    using EvaluationCallback = std::function<void (EvaluationResult)>;

    //==============================================================================
    /** The helper starts when the component first shows on a window (visible, on the desktop); what is asked for
        before (goToURL, scripts) waits for it. The page shows as soon as the helper's window is embedded. */
    explicit WebBrowserComponent (const Options& options);
    WebBrowserComponent();
    ~WebBrowserComponent() override;

    /** True when a web view with these options can be created here: a display, and a helper program that
        exists and can be run. Either backend choice is accepted. */
    static bool areOptionsSupported (const Options& options);

    /** Why no web view with these options can be created here; nothing when one can. */
    static std::optional<WebViewFailure> whyUnsupported (const Options& options);

    /** The address under which the resource provider answers, ending with "/". */
    static juce::String getResourceProviderRoot();

    /** The helper that a component with these options starts. */
    static juce::File findHelperExecutable (const Options& options);

    /** Navigates the main page. Headers and post data are not supported here and must be null. */
    void goToURL (const juce::String& url, const juce::StringArray* headers = nullptr,
                  const juce::MemoryBlock* postData = nullptr);

    /** Runs a script in the page. The callback, when given, receives the script's value, or an error (also when
        the helper ends before answering). Calls are carried out in order. */
    void evaluateJavascript (const juce::String& script, EvaluationCallback callback = nullptr);

    /** Sends object as JSON to the page's listeners of eventId, but only while this component is showing. */
    void emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object);

    /** True from the moment the helper's window is embedded until the helper ends. */
    bool isWebViewRunning() const noexcept;

    /** After the helper (or WebKit's web process, which takes the helper with it) has ended: starts a new
        helper and loads the last address given to goToURL again. False when it cannot start; webViewFailed
        follows then, as for the first start. */
    bool restartWebView();

    //==============================================================================
    /** Asked before every navigation of the main page (and of its frames); false cancels it. */
    virtual bool pageAboutToLoad (const juce::String& newURL);

    /** A navigation of the main page has finished loading. */
    virtual void pageFinishedLoading (const juce::String& url);

    /** The page asked for a new window (window.open, target="_blank"); nothing opens in the view. */
    virtual void newWindowAttemptingToLoad (const juce::String& newURL);

    /** The page started a download and its bytes have arrived. The default shows a native save dialog (one at a
        time; later downloads wait their turn) proposing suggestedName in the user's documents folder, and writes
        the bytes to the confirmed file (no bytes make an empty file). */
    virtual void downloadRequested (const juce::String& suggestedName, const juce::MemoryBlock& data);

    /** The helper could not start or has ended (failure says why); called once per helper. The component stays,
        painting its background, and restartWebView can start another. */
    virtual void webViewFailed (const WebViewFailure& failure);

    //==============================================================================
    /** @internal */
    void resized() override;
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void visibilityChanged() override;
    /** @internal */
    void parentHierarchyChanged() override;

private:
    void timerCallback() override;

    class Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebBrowserComponent)
};

} // namespace tembrel::web
