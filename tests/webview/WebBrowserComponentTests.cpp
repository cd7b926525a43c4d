/*
 * Drives a real WebBrowserComponent against a page served from an in-memory resource provider, and
 * needs a display, skipping without one. Each test opens a window holding a RecordingBrowser,
 * which logs navigations, new-window attempts, downloads and failures, while the fixture logs
 * every event the page sends and every path it asks for. The tests cover events in both
 * directions, script evaluation, request bodies over the local listener, navigation and downloads,
 * hidden views, stored data, failing helpers and restarting after a helper is killed. Every wait
 * pumps the message loop until a condition holds.
 */
#include "support/MessagePump.h"
#include "webview/component/WebBrowserComponent.h"
#include <algorithm>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>

#include <cerrno>
#include <csignal>
#include <unistd.h>

using tembrel::web::WebBrowserComponent;
using tembrel::web::WebViewFailure;

namespace
{
// Reads the bytes as UTF-8 so that accented and astral characters in literals survive.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Copies the text's UTF-8 bytes, without a terminating NUL, into a resource with the given MIME
// type.
WebBrowserComponent::Resource resourceFrom (const juce::String& text, const juce::String& mime)
{
    const auto* bytes = reinterpret_cast<const std::byte*> (text.toRawUTF8());
    return {std::vector<std::byte> (bytes, bytes + text.getNumBytesAsUTF8()), mime};
}

// The page echoes every "toPage" event back as "echo" and announces itself with "loaded".
const char* const indexPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>t</title><script>
"use strict";
const backend = window.__JUCE__.backend;
backend.addEventListener("toPage", (payload) => backend.emitEvent("echo", payload));
const removed = backend.addEventListener("toPage", () => backend.emitEvent("removedListenerRan", null));
backend.removeEventListener(removed);
backend.emitEvent("loaded", { path: location.pathname + location.search, origin: location.origin });
</script></head><body>page</body></html>)html";

// Used to check that a navigation within the page's origin loads through the provider and reports
// only its path.
const char* const secondPage = R"html(<!doctype html><html><head><script>
window.__JUCE__.backend.emitEvent("loaded", { path: location.pathname });
</script></head><body>second</body></html>)html";

/** Records every call the web view makes. */
class RecordingBrowser : public WebBrowserComponent
{
public:
    using WebBrowserComponent::WebBrowserComponent;

    // Logs every navigation and lets it through unless the URL contains "refused", which one test
    // uses to see a navigation blocked.
    bool pageAboutToLoad (const juce::String& url) override
    {
        navigations.add (url);
        return !url.contains ("refused");
    }
    // Only records the URL; a test checks that the page stays where it was.
    void newWindowAttemptingToLoad (const juce::String& url) override { newWindows.add (url); }
    void downloadRequested (const juce::String& name, const juce::MemoryBlock& data) override
    {
        downloads.emplace_back (name, data);
    }
    // Keeps both the text and the structured failure, so tests can match the cause and its detail.
    void webViewFailed (const tembrel::web::WebViewFailure& failure) override
    {
        failures.add (failure.describe());
        causes.push_back (failure);
    }

    juce::StringArray navigations, newWindows, failures;
    std::vector<tembrel::web::WebViewFailure> causes;
    std::vector<std::pair<juce::String, juce::MemoryBlock>> downloads;
};

/** Waits for the helper; a loaded machine may take long, so the limit only ends a wait that never ends. */
bool waitFor (const std::function<bool()>& condition) { return tembrel::test::runMessageLoopUntil (condition, 180000); }

// Each test gets a fresh data folder, a window and a RecordingBrowser, and the events and paths
// they record.
class WebViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs a display";
        // Test programs run side by side: each view gets a folder of its own.
        dataFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("webview-test-" + juce::Uuid().toString());
        ASSERT_TRUE (dataFolder.createDirectory());
    }

    void TearDown() override
    {
        // The browser is destroyed before the window that holds it, and the data folder is removed
        // only after both are gone.
        browser.reset();
        window.reset();
        dataFolder.deleteRecursively();
    }

    // Options shared by every test: the page stays loaded while hidden, requests go to serve, and
    // "echo" has two listeners so a test can check that both run in the order added;
    // "removedListenerRan" is listened for so that a removed page listener would show up if it
    // ran.
    WebBrowserComponent::Options options()
    {
        return WebBrowserComponent::Options{}
            .withBackend (WebBrowserComponent::Options::Backend::webview2)
            .withNativeIntegrationEnabled()
            .withKeepPageLoadedWhenBrowserIsHidden()
            .withResourceProvider ([this] (const juce::String& path) { return serve (path); })
            .withEventListener ("loaded", [this] (const juce::var& p) { record ("loaded", p); })
            .withEventListener ("echo", [this] (const juce::var& p) { record ("echo", p); })
            .withEventListener ("echo", [this] (const juce::var& p) { record ("echoAgain", p); })
            .withEventListener ("removedListenerRan", [this] (const juce::var& p) { record ("removed", p); })
            .withEventListener ("status", [this] (const juce::var& p) { record ("status", p); })
            .withWinWebView2Options (
                WebBrowserComponent::Options::WinWebView2{}.withUserDataFolder (dataFolder).withStatusBarDisabled());
    }

    // Logs every path asked for, query included, but matches only the part before "?"; only "/"
    // and "/second.html" are served, and everything else is refused, which the page sees as 404.
    std::optional<WebBrowserComponent::Resource> serve (const juce::String& path)
    {
        requestedPaths.add (path);
        const auto file = path.upToFirstOccurrenceOf ("?", false, false);
        if (file == "/")
            return resourceFrom (indexPage, "text/html; charset=utf-8");
        if (file == "/second.html")
            return resourceFrom (secondPage, "text/html; charset=utf-8");
        return std::nullopt;
    }

    void record (const juce::String& eventId, const juce::var& payload) { events.push_back ({eventId, payload}); }

    // Returns the payloads of one event id in the order they arrived.
    std::vector<juce::var> eventsNamed (const juce::String& eventId) const
    {
        std::vector<juce::var> found;
        for (const auto& [id, payload] : events)
            if (id == eventId)
                found.push_back (payload);
        return found;
    }

    // Shows the browser inside a desktop window so the view really is on screen; loading is left
    // to the caller.
    void open (const WebBrowserComponent::Options& o)
    {
        window = std::make_unique<juce::Component>();
        window->setBounds (0, 0, 640, 480);
        browser = std::make_unique<RecordingBrowser> (o);
        browser->setBounds (window->getLocalBounds());
        window->addAndMakeVisible (*browser);
        window->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window->setVisible (true);
    }

    // The default URL carries a query so tests can see it reach both the provider and the page's
    // location.
    void openAndLoad (const juce::String& url = WebBrowserComponent::getResourceProviderRoot() + "?bundle=1")
    {
        open (options());
        browser->goToURL (url);
        // Waits for "loaded" or for a failure, whichever comes first, then fails the test if any
        // failure was reported.
        ASSERT_TRUE (waitFor ([this] { return !eventsNamed ("loaded").empty() || !browser->failures.isEmpty(); }));
        ASSERT_TRUE (browser->failures.isEmpty()) << browser->failures.joinIntoString ("; ");
    }

    // Runs a script and pumps the loop until its result arrives; a missing result or an error
    // comes back as the string "error".
    juce::var evaluate (const juce::String& script)
    {
        std::optional<WebBrowserComponent::EvaluationResult> result;
        browser->evaluateJavascript (script, [&] (WebBrowserComponent::EvaluationResult r) { result.emplace (r); });
        EXPECT_TRUE (waitFor ([&] { return result.has_value(); }));
        if (!result.has_value() || result->getResult() == nullptr)
            return juce::var ("error");
        return *result->getResult();
    }

    juce::File dataFolder;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<RecordingBrowser> browser;
    std::vector<std::pair<juce::String, juce::var>> events;
    juce::StringArray requestedPaths;
};
} // namespace

TEST_F (WebViewTest, LoadsThePageFromTheResourceProviderAndCarriesEventsBothWays)
{
    openAndLoad();
    EXPECT_TRUE (browser->isWebViewRunning());
    EXPECT_TRUE (requestedPaths.contains ("/?bundle=1"));
    const auto loaded = eventsNamed ("loaded");
    EXPECT_EQ (loaded.front()["path"].toString(), "/?bundle=1");
    EXPECT_EQ (loaded.front()["origin"].toString(), "juce://juce.backend");

    // Quotes, backslashes, a closing script tag, a line separator, a newline, template syntax and
    // characters of several UTF-8 lengths, to show the payload survives the way into the page and
    // back.
    const auto tricky = utf8 (u8"comillas \" y ' barra \\ y \\\" </script><script>alert(1)</script> ñandú 🥁 "
                              u8"\u2028 línea\nnueva ${x} `t`");
    for (int i = 0; i < 20; ++i)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("index", i);
        object->setProperty ("text", tricky);
        browser->emitEventIfBrowserIsVisible ("toPage", juce::var (object));
    }

    // Waits on echoAgain, which runs after echo for each event, so by then all twenty echoes are
    // in.
    ASSERT_TRUE (waitFor ([this] { return eventsNamed ("echoAgain").size() == 20; }));
    const auto echoes = eventsNamed ("echo");
    ASSERT_EQ (echoes.size(), 20u);
    for (int i = 0; i < 20; ++i)
    {
        // Echoes come back in the order sent, each with its index and unchanged text.
        EXPECT_EQ (static_cast<int> (echoes[static_cast<size_t> (i)]["index"]), i);
        EXPECT_EQ (echoes[static_cast<size_t> (i)]["text"].toString(), tricky);
    }

    // Both listeners of "echo" ran, in the order added, and the removed page listener never ran.
    std::vector<juce::String> order;
    for (const auto& [id, payload] : events)
        if (id.startsWith ("echo"))
            order.push_back (id);
    // Only the first two entries are checked: for the first event, echo was recorded before
    // echoAgain.
    EXPECT_EQ (order[0], "echo");
    EXPECT_EQ (order[1], "echoAgain");
    EXPECT_TRUE (eventsNamed ("removed").empty());
}

TEST_F (WebViewTest, EvaluatesScriptsAndAnswersUnknownPathsWith404)
{
    openAndLoad();
    EXPECT_EQ (static_cast<int> (evaluate ("1 + 2")), 3);
    EXPECT_EQ (evaluate ("({ a: [1, 'x'] })")["a"][1].toString(), "x");
    EXPECT_TRUE (evaluate ("undefined").isVoid());

    // A thrown error comes back through getError as a JavaScript exception rather than as a
    // result.
    std::optional<WebBrowserComponent::EvaluationResult> thrown;
    browser->evaluateJavascript ("throw new Error('boom')",
                                 [&] (WebBrowserComponent::EvaluationResult r) { thrown.emplace (r); });
    ASSERT_TRUE (waitFor ([&] { return thrown.has_value(); }));
    ASSERT_NE (thrown->getError(), nullptr);
    EXPECT_EQ (thrown->getError()->type, WebBrowserComponent::EvaluationResult::Error::Type::javascriptException);

    // The page fetches an unknown path and a served one; the statuses show the provider's refusal
    // becomes 404 and a served page 200.
    browser->evaluateJavascript ("Promise.all([fetch('/missing.js'), fetch('/second.html')])"
                                 ".then(r => window.__JUCE__.backend.emitEvent('status', r.map(x => x.status)))");
    ASSERT_TRUE (waitFor ([this] { return !eventsNamed ("status").empty(); }));
    const auto statuses = eventsNamed ("status").front();
    EXPECT_EQ (static_cast<int> (statuses[0]), 404);
    EXPECT_EQ (static_cast<int> (statuses[1]), 200);
}

TEST_F (WebViewTest, RequestBodiesReachTheProviderAsSentWithinTheLimitAndOnlyFromThePage)
{
    // What the provider saw of each body, and whether its data pointer is the storage held in
    // body.kept.
    struct Post
    {
        juce::String path;
        juce::MemoryBlock body;
        bool complete;
        bool kept; // the provider may keep the body's own block
    };
    // Bodies of several of the parts the helper passes them on in.
    constexpr int limit = 200000;
    std::vector<Post> posts;
    open (options().withRequestBodyProvider (
        [&] (const juce::String& path, const WebBrowserComponent::RequestBody& body)
        {
            // True only when body.kept holds exactly these bytes at the same address, so the
            // provider got the block itself.
            const bool kept = body.kept != nullptr && body.kept->bytes.size() == body.size &&
                              static_cast<const void*> (body.kept->bytes.data()) == body.data;
            posts.push_back ({path, juce::MemoryBlock (body.data, body.size), body.complete, kept});
            // Paths under /import get an answer naming how much arrived and whether it was
            // complete; any other path gets none, which the page sees as 404.
            return path.startsWith ("/import")
                       ? std::optional (resourceFrom (juce::String (body.complete ? "taken " : "over ") +
                                                          juce::String ((int) body.size),
                                                      "text/plain"))
                       : std::nullopt;
        },
        limit));
    browser->goToURL (WebBrowserComponent::getResourceProviderRoot() + "?bundle=1");
    ASSERT_TRUE (waitFor ([this] { return !eventsNamed ("loaded").empty() || !browser->failures.isEmpty(); }));
    const auto root = evaluate ("window.__JUCE__.requestBodyRoot").toString();
    ASSERT_TRUE (root.startsWith ("http://127.0.0.1:") && root.endsWith ("/")) << root;

    // [address after the root, body size, what the page reads back]; a File body never passes through the script.
    // Two bodies arrive at once, as many as the channel takes; the others follow.
    browser->evaluateJavascript (
        "const root = window.__JUCE__.requestBodyRoot;"
        "const file = (size) => new File([Uint8Array.from({ length: size }, (_, i) => i * 7 % 256)], 'a.wav');"
        "const send = (address, size) => fetch(address, { method: 'POST', body: file(size) })"
        "  .then(async (r) => r.status + ' ' + (await r.text()), (e) => 'failed');"
        "Promise.all([send(root + 'import?name=bombo%20%C3%B1', 200000), send(root + 'import?big', 200001)])"
        ".then(async (r) => r.concat([await send(root + 'other', 10),"
        "  await send(root.replace(/[^/]+\\/$/, 'guessed/') + 'import', 10)]))"
        ".then((r) => window.__JUCE__.backend.emitEvent('status', r))");
    ASSERT_TRUE (waitFor ([this] { return !eventsNamed ("status").empty(); }));
    const auto read = eventsNamed ("status").front();
    // At the limit the body arrives complete; one byte over, the provider is told it is incomplete
    // with no bytes and answers "over 0".
    EXPECT_EQ (read[0].toString(), "200 taken 200000");
    EXPECT_EQ (read[1].toString(), "200 over 0");
    EXPECT_EQ (read[2].toString(), "404 ");
    // A guessed root differs from the real one in its last segment; the request is refused or
    // fails outright, and either way never reaches the provider.
    EXPECT_TRUE (read[3].toString().startsWith ("404") || read[3].toString() == "failed") << read[3].toString();

    // Requests from anywhere else than the page are not passed on either.
    auto outside = juce::URL (root + "import?outside")
                       .withPOSTData ("x")
                       .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                                               .withConnectionTimeoutMs (20000));
    if (outside != nullptr)
        outside->readEntireStreamAsString();

    ASSERT_EQ (posts.size(), 3u);
    // Sorting by path fixes the order, since the first two bodies arrive at the same time.
    std::sort (posts.begin(), posts.end(), [] (const Post& a, const Post& b) { return a.path < b.path; });
    EXPECT_EQ (posts[0].path, "/import?big");
    EXPECT_FALSE (posts[0].complete);
    EXPECT_EQ (posts[0].body.getSize(), 0u);
    EXPECT_EQ (posts[1].path, "/import?name=bombo%20%C3%B1");
    EXPECT_TRUE (posts[1].complete);
    EXPECT_TRUE (posts[1].kept);
    ASSERT_EQ (posts[1].body.getSize(), (size_t) limit);
    // Each byte matches the pattern i * 7 % 256 the page filled the file with, so the body arrived
    // whole and in order.
    for (int i = 0; i < limit; ++i)
        ASSERT_EQ ((int) (uint8_t) posts[1].body[i], i * 7 % 256) << i;
    EXPECT_EQ (posts[2].path, "/other");
}

TEST_F (WebViewTest, NavigationsAskFirstAndNewWindowsNeverOpenInTheView)
{
    openAndLoad();

    // pageAboutToLoad refuses this URL because it contains "refused"; the test checks it was asked
    // and that the page stayed.
    browser->evaluateJavascript ("location.href = 'juce://juce.backend/refused.html'");
    ASSERT_TRUE (waitFor ([this] { return browser->navigations.contains ("juce://juce.backend/refused.html"); }));
    // Both window.open calls reach newWindowAttemptingToLoad in order, with their URLs unchanged.
    browser->evaluateJavascript ("window.open('https://example.org/a?b=1'); window.open('http://example.org/c')");
    ASSERT_TRUE (waitFor ([this] { return browser->newWindows.size() == 2; }));
    EXPECT_EQ (browser->newWindows[0], "https://example.org/a?b=1");
    EXPECT_EQ (browser->newWindows[1], "http://example.org/c");

    // The refused page never replaced the first one, and nothing was asked for it.
    EXPECT_EQ (evaluate ("location.pathname").toString(), "/");
    EXPECT_FALSE (requestedPaths.contains ("/refused.html"));

    browser->evaluateJavascript ("location.href = '/second.html'");
    ASSERT_TRUE (waitFor ([this] { return eventsNamed ("loaded").size() == 2; }));
    EXPECT_EQ (eventsNamed ("loaded")[1]["path"].toString(), "/second.html");
    EXPECT_TRUE (browser->navigations.contains ("juce://juce.backend/second.html"));
}

TEST_F (WebViewTest, DownloadsStartedByThePageArriveWithTheirBytes)
{
    openAndLoad();
    // The blob holds UTF-8 text followed by a zero and a 0xff byte, so the download must carry raw
    // bytes unchanged.
    browser->evaluateJavascript ("const a = document.createElement('a');"
                                 "a.href = URL.createObjectURL(new Blob(['lista \\u00f1 ', new Uint8Array([0, 255])]));"
                                 "a.download = 'setlist.json'; a.click();");
    ASSERT_TRUE (waitFor ([this] { return !browser->downloads.empty(); }));
    EXPECT_EQ (browser->downloads[0].first, "setlist.json");
    const auto expected = utf8 (u8"lista ñ ");
    juce::MemoryBlock bytes (expected.toRawUTF8(), expected.getNumBytesAsUTF8());
    const char tail[] = {0, static_cast<char> (0xff)};
    bytes.append (tail, 2);
    EXPECT_EQ (browser->downloads[0].second, bytes);

    // The view stayed on its page.
    EXPECT_EQ (evaluate ("location.pathname").toString(), "/");
}

TEST_F (WebViewTest, EventsToAHiddenViewAreNotSent)
{
    openAndLoad();
    // While the component is hidden the event is dropped, so the only echo is the one sent after
    // it is shown again.
    browser->setVisible (false);
    browser->emitEventIfBrowserIsVisible ("toPage", "while hidden");
    browser->setVisible (true);
    browser->emitEventIfBrowserIsVisible ("toPage", "while shown");
    ASSERT_TRUE (waitFor ([this] { return !eventsNamed ("echo").empty(); }));
    EXPECT_EQ (eventsNamed ("echo").front().toString(), "while shown");
}

TEST_F (WebViewTest, PageStorageOutlivesTheView)
{
    openAndLoad();
    // Stored data lives in the test's data folder, which the second view opened with the same
    // options reuses.
    evaluate ("localStorage.setItem('kept', 'yes')");
    browser.reset();
    window.reset();
    // Clearing events lets openAndLoad wait for a fresh "loaded" instead of finding the old one.
    events.clear();

    openAndLoad();
    EXPECT_EQ (evaluate ("localStorage.getItem('kept')").toString(), "yes");
}

TEST_F (WebViewTest, AMissingOrFailingHelperIsReportedWithItsCauseAndTheProgramCarriesOn)
{
    using Cause = WebViewFailure::Cause;
    const juce::File missing ("/nonexistent/tembrel-webview-helper");
    // For a missing helper, whyUnsupported gives helperMissing with ENOENT and the path, and
    // areOptionsSupported turns false, while the default helper is supported.
    EXPECT_EQ (WebBrowserComponent::whyUnsupported (options().withHelperExecutable (missing)),
               (WebViewFailure{Cause::helperMissing, ENOENT, missing}));
    EXPECT_FALSE (WebBrowserComponent::areOptionsSupported (options().withHelperExecutable (missing)));
    EXPECT_TRUE (WebBrowserComponent::areOptionsSupported (options()));

    // Scripts that end at once stand for helpers that die, each in its own way.
    const auto script = [this] (const juce::String& name, const juce::String& body, bool executable)
    {
        const auto file = dataFolder.getChildFile (name);
        // Written with Unix line ends so the shebang line works; the executable flag decides
        // whether the script can start at all.
        file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
        file.setExecutePermission (executable);
        return file;
    };
    const auto notExecutable = script ("not-executable", "exit 0", false);
    const auto librariesMissing = script ("libraries-missing", "exit 127", true);
    const auto exits = script ("exits", "exit 3", true);
    const auto killed = script ("killed", "kill -KILL $$", true);
    // Each helper with the cause and detail it must be reported with: an errno when it cannot
    // start, the exit code when it exits and the signal when it is killed; an exit with 127 counts
    // as missing libraries.
    const std::vector<WebViewFailure> table{
        {Cause::helperMissing, ENOENT, missing},          {Cause::helperNotStarted, EACCES, notExecutable},
        {Cause::librariesMissing, 127, librariesMissing}, {Cause::helperExited, 3, exits},
        {Cause::helperCrashed, SIGKILL, killed},
    };

    for (const auto& expected : table)
    {
        const auto& helper = expected.helper;
        SCOPED_TRACE (expected.describe());
        open (options().withHelperExecutable (helper));
        browser->goToURL (WebBrowserComponent::getResourceProviderRoot());
        std::optional<WebBrowserComponent::EvaluationResult> result;
        // A script and an event are sent before the helper fails; the script's callback must still
        // run, with an error, so no caller is left waiting.
        browser->evaluateJavascript ("1", [&] (WebBrowserComponent::EvaluationResult r) { result.emplace (r); });
        browser->emitEventIfBrowserIsVisible ("toPage", 1);

        ASSERT_TRUE (waitFor ([this, &result] { return !browser->failures.isEmpty() && result.has_value(); }))
            << helper.getFullPathName();
        // Exactly one failure per helper, however many requests were pending.
        ASSERT_EQ (browser->causes.size(), 1u);
        EXPECT_EQ (browser->causes[0], expected) << browser->causes[0].describe();
        EXPECT_NE (result->getError(), nullptr);
        EXPECT_FALSE (browser->isWebViewRunning());
        browser.reset();
        window.reset();
    }
}

TEST_F (WebViewTest, EventTextDecodesInThePageToTheSameValueForEveryKindOfCharacter)
{
    openAndLoad();
    evaluate ("window.__JUCE__.backend.addEventListener('probe', (p) => { window.probe = p; }); true");

    // Every control character, the characters that end literals, scripts or lines in JavaScript, characters of
    // every UTF-8 length, astral ones (a surrogate pair in the page) and lone surrogates, which a page can send.
    juce::String controls;
    // Every control character from 1 to 31, then DEL.
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        controls += juce::String::charToString (c);
    controls += juce::String::charToString (0x7f);
    // A high surrogate, a letter and a low surrogate in that order, so neither pairs up; the
    // trailing zero ends the UTF-32 text.
    const juce::juce_wchar loneSurrogates[] = {0xd83d, 'x', 0xdc00, 0};
    const juce::String texts[] = {
        controls,
        "\"'`\\\\\"\\u2028 ${x}",
        "</script><script>alert(1)</script><!-- -->",
        utf8 (u8"ñandú · 中文 · 日本語 · \u00a0\u2028\u2029\ufeff\uffff"),
        utf8 (u8"🥁 𝄞 \U0010FFFF"),
        juce::String (juce::CharPointer_UTF32 (loneSurrogates)),
        {},
    };

    juce::Array<juce::var> strings;
    for (const auto& text : texts)
        strings.add (text);
    auto* object = new juce::DynamicObject();
    object->setProperty ("strings", strings);
    object->setProperty (juce::Identifier (utf8 (u8"clave \"<ñ>\"")), true);
    // The largest integer a double holds exactly, a tiny and a huge double written with exponents,
    // and NaN, which JSON.stringify writes as null.
    object->setProperty ("numbers", juce::Array<juce::var>{0, -7, juce::int64 (9007199254740991), 0.1, -2.5e-7, 1.0e21,
                                                           std::numeric_limits<double>::quiet_NaN()});
    object->setProperty ("nothing", juce::var::undefined());
    browser->emitEventIfBrowserIsVisible ("probe", juce::var (object));
    ASSERT_TRUE (waitFor ([this] { return static_cast<bool> (evaluate ("!!window.probe")); }));

    // The page's strings as UTF-16 code units, so nothing on the way back can mend them.
    const auto units =
        evaluate ("probe.strings.map((s) => Array.from({ length: s.length }, (_, i) => s.charCodeAt(i)).join(' '))"
                  ".concat(Object.keys(probe).filter((k) => k.startsWith('clave'))"
                  ".map((s) => Array.from({ length: s.length }, (_, i) => s.charCodeAt(i)).join(' ')))");
    // Turns each code point into decimal UTF-16 units, splitting code points from 0x10000 up into
    // a surrogate pair: for U+1F941, 0x1F941 - 0x10000 = 0xF941, giving 0xD800 + 0x3E = 0xD83E and
    // 0xDC00 + 0x141 = 0xDD41; lone surrogates stay single units.
    const auto expectedUnits = [] (const juce::String& text)
    {
        juce::StringArray out;
        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            const auto c = static_cast<unsigned int> (p.getAndAdvance());
            if (c >= 0x10000)
                out.addArray (
                    {juce::String (0xd800 + ((c - 0x10000) >> 10)), juce::String (0xdc00 + ((c - 0x10000) & 0x3ff))});
            else
                out.add (juce::String (c));
        }
        return out.joinIntoString (" ");
    };
    // One entry per text, plus the key with quotes and angle brackets, read back through
    // Object.keys.
    ASSERT_EQ (units.size(), (int) std::size (texts) + 1);
    for (int i = 0; i < (int) std::size (texts); ++i)
        EXPECT_EQ (units[i].toString(), expectedUnits (texts[i])) << i;
    EXPECT_EQ (units[(int) std::size (texts)].toString(), expectedUnits (utf8 (u8"clave \"<ñ>\"")));

    EXPECT_EQ (evaluate ("JSON.stringify([probe.numbers, probe.nothing])").toString(),
               "[[0,-7,9007199254740991,0.1,-2.5e-7,1e+21,null],null]");
}

TEST_F (WebViewTest, AViewThatIsNotShowingHidesItsPageAndComesBackAfterItsHelperEnds)
{
    openAndLoad();
    EXPECT_EQ (evaluate ("document.visibilityState").toString(), "visible");

    // Not showing: WebKit draws nothing and the page sees itself hidden, so its timers and frames can rest.
    window->setVisible (false);
    // The whole window is hidden here, and the page's visibilityState follows it both ways.
    EXPECT_TRUE (waitFor ([this] { return evaluate ("document.visibilityState").toString() == "hidden"; }));
    window->setVisible (true);
    EXPECT_TRUE (waitFor ([this] { return evaluate ("document.visibilityState").toString() == "visible"; }));

    // A helper that ends is reported once; a new one shows the last page again.
    evaluate ("window.__JUCE__.backend.emitEvent('status', 'before'); setTimeout(() => { throw 0; }); true");
    const auto pathsBefore = requestedPaths.size();
    // Finds this process's own helpers in /proc: the command name sits in parentheses, and in what
    // follows the last ")" the token at index 2 is the parent pid, compared with ours before
    // sending SIGKILL.
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false, "[0-9]*"))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        if (stat.contains ("(tembrel-webview") && fields.size() > 2 && fields[2].getIntValue() == ::getpid())
            ::kill (entry.getFileName().getIntValue(), SIGKILL);
    }
    ASSERT_TRUE (waitFor ([this] { return browser->failures.size() == 1; }));
    EXPECT_EQ (browser->causes[0].cause, WebViewFailure::Cause::helperCrashed);
    EXPECT_EQ (browser->causes[0].detail, SIGKILL);
    EXPECT_FALSE (browser->isWebViewRunning());

    // restartWebView starts a new helper that asks for the last page again, so the first path
    // requested after the kill is that page's.
    ASSERT_TRUE (browser->restartWebView());
    ASSERT_TRUE (waitFor ([this] { return eventsNamed ("loaded").size() == 2; }));
    EXPECT_EQ (requestedPaths[pathsBefore], "/?bundle=1");
    EXPECT_TRUE (browser->isWebViewRunning());
    // The restart itself adds no failure.
    EXPECT_EQ (browser->failures.size(), 1);
}
