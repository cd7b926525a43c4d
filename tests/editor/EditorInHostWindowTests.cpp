#include "EditorTestAccess.h"
#include "support/ChildProcesses.h"
#include "support/MessagePump.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

std::vector<pid_t> helpers() { return tembrel::test::childProcesses (::getpid(), "tembrel-webview"); }

/** Runs a script in the page and waits for its value. */
juce::var evaluate (TembrelEditor::Browser& browser, const juce::String& script)
{
    auto outcome = std::make_shared<std::optional<juce::var>>();
    browser.evaluateJavascript (script,
                                [outcome] (tembrel::web::WebBrowserComponent::EvaluationResult result)
                                {
                                    const auto* value = result.getResult();
                                    outcome->emplace (value != nullptr ? *value : juce::var());
                                });
    EXPECT_TRUE (tembrel::test::runMessageLoopUntil ([&] { return outcome->has_value(); })) << script;
    return outcome->value_or (juce::var());
}

// A loaded machine may take long to start a page; the limit only ends a wait that never ends.
bool pageSays (TembrelEditor::Browser& browser, const juce::String& script, int limitMs = 180000)
{
    return tembrel::test::runMessageLoopUntil ([&] { return static_cast<bool> (evaluate (browser, script)); }, limitMs);
}

const juce::String connected = "(document.getElementById('tembrelNativeStatus') || {}).textContent"
                               "?.startsWith('JUCE conectado') === true";

// GTK2's handler, which a host such as Ardour runs under, ends the whole program on the first X error.
int endOnXError (Display* display, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    std::fprintf (stderr, "The host's X error handler received: %s (request %d, resource 0x%lx)\n", text,
                  event->request_code, event->resourceid);
    std::abort();
}

/** A plug-in host of the test's own: a window of its own X connection, into which the editor is placed as a
    host places a plug-in's editor, and an X error handler that ends the program as GTK2's does. */
struct EditorInHostWindow : ::testing::Test
{
    std::unique_ptr<TembrelProcessor> processor = tembrel::test::makeHostedProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> hosted;
    Display* host = nullptr;
    Window hostWindow = 0;
    XErrorHandler previousHandler = nullptr;
    bool handlerSet = false;

    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs a display";
        if (!TembrelEditor::Browser::areOptionsSupported ({}))
            GTEST_SKIP() << "no web view can start here";

        host = XOpenDisplay (nullptr);
        ASSERT_NE (host, nullptr);
        // A host's display has a window manager, whose atoms JUCE looks up once, without making them: without them
        // JUCE's windows ask for properties of no name, harmless errors that would end this host.
        for (const char* atom : {"WM_STATE", "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_CHANGE_STATE",
                                 "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
                                 "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                 "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                 "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"})
            XInternAtom (host, atom, False);
        hostWindow = XCreateSimpleWindow (host, DefaultRootWindow (host), 0, 0, 1200, 800, 0, 0, 0);
        XMapWindow (host, hostWindow);
        XSync (host, False);
        previousHandler = XSetErrorHandler (endOnXError);
        handlerSet = true;

        hosted.reset (processor->createEditor());
        hosted->setVisible (true);
        hosted->addToDesktop (0, reinterpret_cast<void*> (hostWindow));
        ASSERT_NE (TembrelEditorTestAccess::browser (editor()), nullptr);
        ASSERT_TRUE (pageSays (browser(), connected));
    }

    void TearDown() override
    {
        hosted.reset();
        tembrel::test::deliverPendingMessages();
        if (handlerSet)
            XSetErrorHandler (previousHandler);
        if (host != nullptr)
        {
            XDestroyWindow (host, hostWindow);
            XCloseDisplay (host);
        }
    }

    TembrelEditor& editor() { return *dynamic_cast<TembrelEditor*> (hosted.get()); }
    TembrelEditor::Browser& browser() { return *TembrelEditorTestAccess::browser (editor()); }
};
} // namespace

TEST_F (EditorInHostWindow, AHelperThatDiesLeavesTheHostRunningAndANewPageComes)
{
    const auto before = helpers();
    ASSERT_EQ (before.size(), 1u);
    ::kill (before[0], SIGKILL);

    // The editor lets go of the helper's window, gone with it, and starts a new helper; the host's handler
    // heard of no error on the way.
    ASSERT_TRUE (tembrel::test::runMessageLoopUntil (
        [&]
        {
            const auto now = helpers();
            return now.size() == 1 && now[0] != before[0] && browser().isWebViewRunning();
        }));
    EXPECT_TRUE (pageSays (browser(), connected));
}

TEST_F (EditorInHostWindow, APageRestsWhileTheHostHidesItsWindowAndWakesWhenShown)
{
    ASSERT_EQ (evaluate (browser(), "document.visibilityState").toString(), "visible");

    // The host hides its own window: to JUCE the editor is still showing, yet nothing of it can be seen.
    XUnmapWindow (host, hostWindow);
    XSync (host, False);
    const auto unmappedAt = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pageSays (browser(), "document.visibilityState === 'hidden'", 10000));
    std::printf ("[ measure  ] the page rested %d ms after the host hid its window\n",
                 juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - unmappedAt));
    EXPECT_TRUE (browser().isShowing());

    XMapWindow (host, hostWindow);
    XSync (host, False);
    EXPECT_TRUE (pageSays (browser(), "document.visibilityState === 'visible'", 10000));
    EXPECT_TRUE (pageSays (browser(), connected));
}

TEST (EditorUnseen, AnEditorMadeAndDroppedUnseenStartsNoHelper)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display";
    if (!TembrelEditor::Browser::areOptionsSupported ({}))
        GTEST_SKIP() << "no web view can start here";

    auto processor = tembrel::test::makeHostedProcessor();
    // Long enough for the view's checks to have run a few times (five a second); a helper would start at once.
    const auto aWhile = [] { tembrel::test::runMessageLoopUntil ([] { return false; }, 700); };

    // A host asks whether there is an editor and drops it; the editor is never placed on a window.
    {
        std::unique_ptr<juce::AudioProcessorEditor> asked (processor->createEditor());
        EXPECT_TRUE (helpers().empty());
        aWhile();
        EXPECT_TRUE (helpers().empty());
    }

    // Placed on a window but not visible yet: still none; the first time it shows, its helper starts.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    editor->addToDesktop (0);
    aWhile();
    EXPECT_TRUE (helpers().empty());
    editor->setVisible (true);
    EXPECT_TRUE (tembrel::test::runMessageLoopUntil ([] { return helpers().size() == 1; }));

    editor.reset();
    tembrel::test::deliverPendingMessages();
    EXPECT_TRUE (helpers().empty());
}
