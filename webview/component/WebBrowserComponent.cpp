/*
 * Runs the web view in a separate helper process and embeds the helper's X window in the
 * component. Pimpl starts the helper when the component first shows on a window, or fails at once
 * without DISPLAY, and it queues frames meant for the helper until then. Each received frame
 * becomes an embed, a served resource, a post answer, a navigation decision, an event for
 * listeners or an evaluation result. Visibility and the drag target are rechecked from
 * visibilityChanged and a 5 Hz timer. When the helper ends, the embedded window, pending
 * evaluations and partial request bodies go and webViewFailed says why; restartWebView starts a
 * new helper.
 */
#include "WebBrowserComponent.h"

#include "../protocol/HelperFrames.h"
#include "ArrivingBodies.h"
#include "DesktopScale.h"
#include "DownloadSaver.h"
#include "DragProxy.h"
#include "EmbeddedWindow.h"
#include "HelperProcess.h"
#include "WebViewText.h"
#include "XWindowQueries.h"

#include <cerrno>
#include <cstdint>
#include <map>

#include <unistd.h>

namespace tembrel::web
{
namespace
{
    constexpr const char* helperName = "tembrel-webview-helper";

    // Only whether DISPLAY is set and non-empty is checked; no connection is opened.
    bool hasDisplay()
    {
        const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        return display.isNotEmpty();
    }

    // Outside text that ends up in a response header must be one plain line.
    bool isPlainLine (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            // Any control character, including tab, CR and LF, fails, as does DEL, so "a\r\nb" is
            // refused; characters above ASCII pass.
            if (c < 0x20 || c == 0x7f)
                return false;
        }
        return true;
    }

    juce::String toString (std::string_view text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    std::string toStd (const juce::String& text) { return std::string (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    using Error = WebBrowserComponent::EvaluationResult::Error;
} // namespace

//==============================================================================
class WebBrowserComponent::Pimpl
{
public:
    // Without a display the view fails at once; otherwise its helper waits until the component is first shown, so a
    // component that a host makes only to ask about it and drops unseen starts no process.
    Pimpl (WebBrowserComponent& ownerIn, const Options& optionsIn) : owner (ownerIn), options (optionsIn)
    {
        // Without a display, start clears waitingToStart, so frames asked for later are dropped
        // instead of queued.
        if (!hasDisplay())
            start();
    }

    /** Starts the helper the first time the component shows on a window. */
    void startWhenShown()
    {
        if (waitingToStart && owner.isShowing() && owner.getPeer() != nullptr)
            start();
    }

    void start()
    {
        // Resetting these flags lets start run again after a helper has ended.
        failed = false;
        webProcessEnded = false;
        waitingToStart = false;

        if (!hasDisplay())
        {
            failLater ({WebViewFailure::Cause::noDisplay, 0, findHelperExecutable (options)});
            return;
        }

        juce::StringArray arguments;
        const auto& webView2 = options.getWinWebView2BackendOptions();
        // The data folder and the background colour are read from the WebView2 backend options and
        // passed on to the helper.
        const auto dataFolder = webView2.getUserDataFolder();
        if (dataFolder != juce::File())
            arguments.addArray ({"--data-dir", dataFolder.getFullPathName()});
        if (options.getNativeIntegrationsEnabled())
            arguments.add ("--native-integration");
        // A body limit is passed only when native integrations, a request body provider and a
        // positive maximum are all present.
        if (options.getNativeIntegrationsEnabled() && options.getRequestBodyProvider() &&
            options.getMaxRequestBodySize() > 0)
            arguments.addArray (
                {"--request-body-limit", juce::String ((juce::uint64) options.getMaxRequestBodySize())});
        // An allowed origin that is not one plain line is left out instead of passed on.
        if (const auto& origin = options.getAllowedOrigin(); origin.has_value() && isPlainLine (*origin))
            arguments.addArray ({"--allowed-origin", *origin});
        arguments.addArray ({"--background", webView2.getBackgroundColour().toDisplayString (true)});
        arguments.addArray ({"--scale", juce::String (drawingScale (owner))});
        if (const auto text = textScale(); text != 1.0)
            arguments.addArray ({"--dpi-scale", juce::String (text)});

        helper = std::make_unique<HelperProcess> (
            findHelperExecutable (options), arguments,
            HelperProcess::Callbacks{[this] (const std::string& body) { handleFrame (body); },
                                     [this] (const WebViewFailure& end) { helperEnded (end); }});
        // A failed start still reaches the loop below with helper null, so the queued frames are
        // discarded.
        if (!helper->started())
        {
            const auto failure = helper->startFailure();
            helper.reset();
            failLater (failure);
        }

        // What was asked for before the start (the address, scripts) goes first, in order.
        for (auto& frame : unsent)
            if (helper != nullptr)
                helper->send (std::move (frame));
        unsent.clear();
    }

    /** A new helper in place of one that ended, showing the last page asked for. */
    bool restart()
    {
        // This is read before start clears it. On a first start the queued frames already carry
        // any navigation, so lastAddress is sent only when a helper is replaced.
        const bool firstStart = waitingToStart;
        withTrap ([this] { embedded.reset(); });
        helper.reset();
        shownToHelper.reset();
        start();
        // failLater inside start has set failed; webViewFailed follows asynchronously.
        if (failed)
            return false;
        if (!firstStart && lastAddress.isNotEmpty())
            send (std::move (frames::Writer (frames::Type::navigate).text (toStd (lastAddress))));
        return true;
    }

    void navigate (const juce::String& address)
    {
        // The address is kept so that a new helper can be sent to it by restart.
        lastAddress = address;
        send (std::move (frames::Writer (frames::Type::navigate).text (toStd (address))));
    }

    /** The helper learns when the view stops or starts showing (hidden, minimised, covered by no window), so
        WebKit draws nothing and the page sees itself hidden meanwhile. A host may hide its own window, an ancestor
        of the component's, without the component knowing: the window's real viewability counts as well. */
    void updateVisibility()
    {
        startWhenShown();
        if (embedded == nullptr || failed)
            return;
        const auto* peer = owner.getPeer();
        const bool showing = owner.isShowing() && peer != nullptr &&
                             xwindows::isViewable (reinterpret_cast<std::uintptr_t> (peer->getNativeHandle()));
        // shownToHelper starts empty and is reset for each new helper, so the first check always
        // sends a frame; after that only changes are sent.
        if (shownToHelper == showing)
            return;
        shownToHelper = showing;
        send (std::move (frames::Writer (frames::Type::visibility).u8 (showing ? 1 : 0)));
    }

    ~Pimpl()
    {
        // The embedded window goes before its process.
        withTrap ([this] { embedded.reset(); });
        // helper.reset closes the socket and waits for the process, as HelperProcess's destructor
        // does.
        helper.reset();
    }

    void send (frames::Writer&& frame)
    {
        // Frames go to a running helper or wait for the first start; when there is neither they
        // are dropped.
        if (helper != nullptr)
            helper->send (frame.take());
        else if (waitingToStart)
            unsent.push_back (frame.take());
    }

    void evaluate (std::string script, EvaluationCallback callback)
    {
        if (failed)
        {
            // Answered later, as a running view would, and not at all once the component is gone.
            if (callback != nullptr)
                juce::MessageManager::callAsync (
                    [safe = juce::Component::SafePointer<WebBrowserComponent> (&owner), cb = std::move (callback)]
                    {
                        if (safe != nullptr)
                            cb (EvaluationResult (Error{Error::Type::unknown, "the web view is not running"}));
                    });
            return;
        }

        // Id 0 marks a script whose result nobody waits for. Ids from 1 upward key the callbacks
        // in evaluations until their result frame comes or the helper ends.
        std::uint64_t id = 0;
        if (callback != nullptr)
        {
            id = nextEvaluation++;
            evaluations.emplace (id, std::move (callback));
        }
        send (std::move (frames::Writer (frames::Type::evaluate).u64 (id).text (script)));
    }

    void layout()
    {
        if (embedded != nullptr)
            withTrap ([this] { embedded->setBounds (owner.getLocalBounds()); });
    }

    bool isRunning() const noexcept { return embedded != nullptr && !failed; }

    /** Drags over the window go to the page while it is shown there. */
    void updateDragProxy()
    {
        auto* peer = owner.getPeer();
        const bool shown = embedded != nullptr && !failed && peer != nullptr && owner.isShowing();
        // 0 for both windows makes the drag proxy let go of the top-level window.
        const auto top = shown ? reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()) : 0;
        dragProxy.follow (static_cast<unsigned long> (top), shown ? pageWindow : 0);
    }

    DownloadSaver downloads;

private:
    void failLater (const WebViewFailure& failure)
    {
        // failed is set at once, so calls made before the notification already see the view as not
        // running.
        failed = true;
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<WebBrowserComponent> (&owner), failure]
            {
                if (safe != nullptr)
                    safe->webViewFailed (failure);
            });
    }

    void handleFrame (const std::string& body)
    {
        frames::Reader in (body);
        switch (in.type())
        {
            case frames::Type::ready:
                // ready carries the helper's window id, which is then embedded.
                embed (static_cast<unsigned long> (in.u64()));
                break;
            case frames::Type::resourceRequest:
            {
                const auto id = in.u64();
                const auto address = toString (in.text());
                // A frame whose fields could not all be read is ignored as a whole.
                if (!in.failed())
                    serveResource (id, address);
                break;
            }
            case frames::Type::postRequest:
            {
                const auto id = in.u64();
                const auto path = toString (in.text());
                const auto declared = in.u64();
                if (!in.failed())
                    bodies.begin (id, path, declared);
                break;
            }
            case frames::Type::postBody:
            {
                const auto id = in.u64();
                const auto part = in.text();
                if (!in.failed())
                    bodies.add (id, part);
                break;
            }
            case frames::Type::postEnd:
            {
                const auto id = in.u64();
                const auto outcome = static_cast<frames::PostOutcome> (in.u8());
                if (in.failed())
                    break;
                // A request that went away is let go without an answer.
                if (auto ended = bodies.end (id, outcome == frames::PostOutcome::complete);
                    ended.has_value() && outcome != frames::PostOutcome::gone)
                    answerPost (id, ended->path, *ended);
                break;
            }
            case frames::Type::navigationRequest:
            {
                const auto id = in.u64();
                const auto address = toString (in.text());
                if (in.failed())
                    break;
                // The owner's decision goes back under the same id; pageAboutToLoad allows every
                // address unless overridden.
                const bool allowed = owner.pageAboutToLoad (address);
                send (std::move (frames::Writer (frames::Type::navigationDecision).u64 (id).u8 (allowed ? 1 : 0)));
                break;
            }
            case frames::Type::newWindow:
            {
                const auto address = toString (in.text());
                if (!in.failed())
                    owner.newWindowAttemptingToLoad (address);
                break;
            }
            case frames::Type::pageMessage:
            {
                const auto text = toString (in.text());
                // Page messages reach listeners only when native integrations are enabled, the
                // same option that made start pass the helper "--native-integration".
                if (!in.failed() && options.getNativeIntegrationsEnabled())
                    deliverPageEvent (text);
                break;
            }
            case frames::Type::evaluationResult:
            {
                const auto id = in.u64();
                const auto status = in.u8();
                const auto text = toString (in.text());
                if (!in.failed())
                    finishEvaluation (id, status, text);
                break;
            }
            case frames::Type::loadFinished:
            {
                const auto address = toString (in.text());
                if (!in.failed())
                    owner.pageFinishedLoading (address);
                break;
            }
            case frames::Type::download:
            {
                const auto name = toString (in.text());
                const auto data = in.text();
                if (!in.failed())
                    owner.downloadRequested (name, juce::MemoryBlock (data.data(), data.size()));
                break;
            }
            case frames::Type::fatal:
                // A fatal frame only records whether its reason was the web process ending;
                // helperEnded uses that as the cause once the socket closes.
                webProcessEnded = in.text() == frames::webProcessEndedReason;
                break;
            // These are types this side sends; arriving here they are ignored.
            case frames::Type::navigate:
            case frames::Type::evaluate:
            case frames::Type::resourceReply:
            case frames::Type::navigationDecision:
            case frames::Type::visibility:
                break;
        }
    }

    void embed (unsigned long windowId)
    {
        // A second ready while a window is embedded, or a zero id, is ignored.
        if (embedded != nullptr || windowId == 0)
            return;
        // The helper's window may be gone already.
        withTrap (
            [this, windowId]
            {
                embedded = std::make_unique<EmbeddedWindow> (windowId);
                pageWindow = windowId;
                // The page is where the keys go: first in the window's focus order, so the window gives it the
                // keyboard whenever it gains the focus itself, and at once when the window has it already (the page
                // appears after the window, and again after a new helper).
                embedded->setExplicitFocusOrder (1);
                owner.addAndMakeVisible (*embedded);
                layout();
                updateVisibility();
                updateDragProxy();
                if (auto* peer = owner.getPeer(); peer != nullptr && peer->isFocused() && owner.isShowing())
                    embedded->grabKeyboardFocus();
            });
    }

    void serveResource (std::uint64_t id, const juce::String& address)
    {
        std::optional<Resource> resource;
        // An address that gives no path, or a missing provider, leaves the resource empty, which
        // is answered 404.
        if (const auto path = resourcePathFromAddress (address); path.has_value() && options.getResourceProvider())
            resource = options.getResourceProvider() (*path);
        sendResource (id, resource);
    }

    void answerPost (std::uint64_t id, const juce::String& path, const ArrivingBodies::Ended& ended)
    {
        RequestBody body;
        body.complete = ended.complete;
        if (ended.body != nullptr)
        {
            body.data = reinterpret_cast<const std::byte*> (ended.body->bytes.data());
            body.size = ended.body->bytes.size();
            // kept holds on to the body that data and size point into.
            body.kept = ended.body;
        }
        std::optional<Resource> resource;
        // Only paths that start with a slash reach the provider; any other is answered 404.
        if (const auto& provider = options.getRequestBodyProvider(); provider && path.startsWithChar ('/'))
            resource = provider (path, body);
        sendResource (id, resource);
    }

    void sendResource (std::uint64_t id, const std::optional<Resource>& resource)
    {
        auto reply = frames::Writer (frames::Type::resourceReply);
        reply.u64 (id);
        // A resource found is answered 200 with its MIME type and bytes; none gives 404 with an
        // empty type and body.
        if (resource.has_value())
            reply.u32 (200).text (toStd (resource->mimeType)).bytes (resource->data.data(), resource->data.size());
        else
            reply.u32 (404).text ("").text ("");
        send (std::move (reply));
    }

    void deliverPageEvent (const juce::String& text)
    {
        const auto event = parsePageEvent (text);
        if (!event.has_value())
            return;

        // A listener may destroy the component; the listeners are copied first.
        const auto listeners = options.getEventListeners();
        const juce::Component::SafePointer<WebBrowserComponent> safe (&owner);
        // Each listener whose id matches the event gets its payload; a listener that destroys the
        // component ends the loop before the next one.
        for (const auto& [eventId, listener] : listeners)
        {
            if (safe == nullptr)
                return;
            if (eventId.toString() == event->eventId && listener != nullptr)
                listener (event->payload);
        }
    }

    void finishEvaluation (std::uint64_t id, std::uint8_t status, const juce::String& text)
    {
        const auto found = evaluations.find (id);
        if (found == evaluations.end())
            return;
        auto callback = std::move (found->second);
        evaluations.erase (found);

        // Status 0 means a value came back and 1 a JavaScript exception; any other status reports
        // an unsupported return type with the helper's text.
        if (status == 0)
        {
            if (const auto value = parseScriptValue (text))
                callback (EvaluationResult (*value));
            else
                callback (EvaluationResult (Error{Error::Type::unsupportedReturnType, "the value is not JSON"}));
        }
        else
        {
            const auto type = status == 1 ? Error::Type::javascriptException : Error::Type::unsupportedReturnType;
            callback (EvaluationResult (Error{type, text}));
        }
    }

    void helperEnded (WebViewFailure end)
    {
        failed = true;
        // JUCE tells the helper's window, gone with its process, that it leaves the component.
        withTrap ([this] { embedded.reset(); });
        // With embedded gone, this hands drags back to the top-level window.
        updateDragProxy();
        shownToHelper.reset();
        bodies.clear();
        owner.repaint();

        // The ended process is waited for once this callback has returned, so none is left behind.
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<WebBrowserComponent> (&owner), ended = helper.get()]
            {
                // This runs inside the helper's own handleAsyncUpdate, so the helper is destroyed
                // only later, and only if no restart has replaced it and the view is still failed.
                if (safe != nullptr && safe->pimpl->helper.get() == ended && safe->pimpl->failed)
                    safe->pimpl->helper.reset();
            });

        const juce::Component::SafePointer<WebBrowserComponent> safe (&owner);
        // The map is moved out first, so evaluations started by a callback land in the empty map
        // instead of this loop. Each callback may destroy the component, which ends the loop.
        auto waiting = std::move (evaluations);
        evaluations.clear();
        for (auto& [id, callback] : waiting)
        {
            callback (EvaluationResult (Error{Error::Type::unknown, "the web view has ended"}));
            if (safe == nullptr)
                return;
        }

        // The helper leaves by itself once WebKit's web process has gone, which is the cause then.
        if (webProcessEnded)
            end.cause = WebViewFailure::Cause::webProcessEnded;
        owner.webViewFailed (end);
    }

    WebBrowserComponent& owner;
    const Options options;
    std::unique_ptr<HelperProcess> helper;
    std::unique_ptr<EmbeddedWindow> embedded;
    unsigned long pageWindow = 0;
    DragProxy dragProxy;
    std::vector<std::string> unsent; // frames for a helper that has not started yet
    std::map<std::uint64_t, EvaluationCallback> evaluations;
    ArrivingBodies bodies{options.getMaxRequestBodySize()};
    std::uint64_t nextEvaluation = 1;
    bool webProcessEnded = false;
    juce::String lastAddress;
    std::optional<bool> shownToHelper;
    bool failed = false;
    // True until the first start; while it is true, frames wait in unsent.
    bool waitingToStart = true;

    friend class WebBrowserComponent;
};

//==============================================================================
WebBrowserComponent::WebBrowserComponent (const Options& options) : pimpl (std::make_unique<Pimpl> (*this, options))
{
    // Opaque because paint fills the whole area with the background colour.
    setOpaque (true);
    // Minimising the window changes no component, so the view's visibility is looked at a few times a second.
    startTimerHz (5);
}

WebBrowserComponent::WebBrowserComponent() : WebBrowserComponent (Options{}) {}

WebBrowserComponent::~WebBrowserComponent() = default;

bool WebBrowserComponent::areOptionsSupported (const Options& options) { return !whyUnsupported (options).has_value(); }

// Only the display, the helper's presence and its execute permission are checked; nothing is
// started.
std::optional<WebViewFailure> WebBrowserComponent::whyUnsupported (const Options& options)
{
    const auto helper = findHelperExecutable (options);
    if (!hasDisplay())
        return WebViewFailure{WebViewFailure::Cause::noDisplay, 0, helper};
    if (!helper.existsAsFile())
        return WebViewFailure{WebViewFailure::Cause::helperMissing, ENOENT, helper};
    // A helper that exists but is not executable gives helperNotStarted with the errno from
    // access.
    if (::access (helper.getFullPathName().toRawUTF8(), X_OK) != 0)
        return WebViewFailure{WebViewFailure::Cause::helperNotStarted, errno, helper};
    return std::nullopt;
}

juce::String WebBrowserComponent::getResourceProviderRoot() { return "juce://juce.backend/"; }

juce::File WebBrowserComponent::findHelperExecutable (const Options& options)
{
    // A helper set in the options wins; otherwise it is looked for next to the running module
    // under helperName.
    if (options.getHelperExecutable() != juce::File())
        return options.getHelperExecutable();

    // The running module: the standalone program, the VST3 module inside its bundle, or a test program.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (helperName);
}

void WebBrowserComponent::goToURL (const juce::String& url, const juce::StringArray* headers,
                                   const juce::MemoryBlock* postData)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (headers == nullptr && postData == nullptr);
    juce::ignoreUnused (headers, postData);
    pimpl->navigate (url);
}

void WebBrowserComponent::evaluateJavascript (const juce::String& script, EvaluationCallback callback)
{
    JUCE_ASSERT_MESSAGE_THREAD
    pimpl->evaluate (toStd (script), std::move (callback));
}

void WebBrowserComponent::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!isShowing())
        return;
    // The event becomes a script evaluated without a callback, so its result frame is ignored.
    pimpl->evaluate (emitEventScript (eventId.toString(), object), nullptr);
}

bool WebBrowserComponent::isWebViewRunning() const noexcept { return pimpl->isRunning(); }

bool WebBrowserComponent::restartWebView()
{
    JUCE_ASSERT_MESSAGE_THREAD
    return pimpl->restart();
}

bool WebBrowserComponent::pageAboutToLoad (const juce::String&) { return true; }

void WebBrowserComponent::pageFinishedLoading (const juce::String&) {}

void WebBrowserComponent::newWindowAttemptingToLoad (const juce::String&) {}

void WebBrowserComponent::downloadRequested (const juce::String& suggestedName, const juce::MemoryBlock& data)
{
    pimpl->downloads.save (suggestedName, data);
}

void WebBrowserComponent::webViewFailed (const WebViewFailure&) {}

void WebBrowserComponent::resized() { pimpl->layout(); }

void WebBrowserComponent::paint (juce::Graphics& g)
{
    // The background shows before the helper's window arrives and after the helper has ended.
    g.fillAll (pimpl->options.getWinWebView2BackendOptions().getBackgroundColour());
}

void WebBrowserComponent::timerCallback()
{
    pimpl->updateVisibility();
    pimpl->updateDragProxy();
}

void WebBrowserComponent::visibilityChanged()
{
    pimpl->updateVisibility();
    pimpl->updateDragProxy();
}

// A new parent may put the component on a window, so this can start the helper; the drag target
// waits for the next timer tick.
void WebBrowserComponent::parentHierarchyChanged() { pimpl->updateVisibility(); }

} // namespace tembrel::web
