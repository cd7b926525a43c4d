/*
 * Runs the editor against a live web view and checks its layout and size limits, the command and
 * reply round trip between page and engine, replies held back while the window is hidden, page
 * edits reaching the engine, recovery after the helper or its web process is killed, and decoding
 * of four audio formats. Scripts run in the page through evaluate, and pageSays runs one again and
 * again until it answers true. The helper is found under /proc as a child of this process. Each
 * test's page storage goes to a fresh home folder, so runs do not share it.
 */
#include "EditorTestAccess.h"
#include "editor/WebViewRecovery.h"
#include "support/EncodedAudio.h"
#include "support/MessagePump.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
using Access = TembrelEditorTestAccess;

// A test that needs a window is skipped when DISPLAY is unset or empty, since no X connection
// could be made.
bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

/** Runs a script in the page and waits for its value. */
juce::var evaluate (TembrelEditor::Browser& browser, const juce::String& script)
{
    // The outcome lives in a shared_ptr that the callback holds, so a result that arrives after
    // the wait has timed out still writes to live memory.
    struct Outcome
    {
        bool done = false;
        juce::var value;
    };
    auto outcome = std::make_shared<Outcome>();

    browser.evaluateJavascript (script,
                                [outcome] (tembrel::web::WebBrowserComponent::EvaluationResult result)
                                {
                                    if (const auto* value = result.getResult())
                                        outcome->value = *value;
                                    // done is set even when the script gave no result, so a failed
                                    // script ends the wait at once with a void value.
                                    outcome->done = true;
                                });

    // On timeout this records a failure but still returns the void value, which pageSays reads as
    // false and so keeps polling.
    EXPECT_TRUE (tembrel::test::runMessageLoopUntil ([&] { return outcome->done; })) << script;
    return outcome->value;
}

/** Waits until a script in the page answers true. */
bool pageSays (TembrelEditor::Browser& browser, const juce::String& script)
{
    // The script runs again on each turn of the loop; a void or false value converts to false, so
    // the wait ends only on a truthy answer.
    return tembrel::test::runMessageLoopUntil ([&] { return static_cast<bool> (evaluate (browser, script)); });
}

/** Resident memory of a process and of every process below it, in KiB. */
juce::int64 residentTreeKiB (pid_t root)
{
    // Sums VmRSS of the root and then, by recursion, of each process whose parent field names it;
    // a process that vanishes mid-scan gives an empty file and adds nothing.
    juce::int64 total = 0;
    const auto status = juce::File ("/proc/" + juce::String (root) + "/status").loadFileAsString();
    // The status line reads like "VmRSS:   12345 kB"; after trimming, the leading digits give
    // 12345, already in KiB.
    total += status.fromFirstOccurrenceOf ("VmRSS:", false, false).trim().getLargeIntValue();

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false, "[0-9]*"))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        // Cutting at the last ")" keeps a name that itself holds ")" from shifting the fields. For
        // "812 (x) S 700 ..." the rest is " S 700 ...", and the leading space yields an empty
        // first token, so fields[2] is the parent, 700.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});

        if (fields.size() > 2 && fields[2].getIntValue() == root)
            total += residentTreeKiB (entry.getFileName().getIntValue());
    }

    return total;
}

// Returns the first direct child of this process whose stat line contains "webview", in whatever
// order /proc lists them, or 0 when there is none.
pid_t helperProcess()
{
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false, "[0-9]*"))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});

        if (fields.size() > 2 && fields[2].getIntValue() == getpid() && stat.contains ("webview"))
            return entry.getFileName().getIntValue();
    }

    return 0;
}

/** Points HOME and XDG_CONFIG_HOME at a fresh folder, so test editors keep their page storage (local storage,
    IndexedDB) away from the user's and from each other. */
struct ScopedTestHome
{
    // The temporary file only supplies a fresh, unused path; folder is declared after it so that
    // it is built from it, and both old values are read before the constructor body changes the
    // environment.
    juce::TemporaryFile name;
    juce::File folder = name.getFile();
    juce::String oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    juce::String oldConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    ScopedTestHome()
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", configFolder().getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTestHome()
    {
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        // When the old value was empty, the variable is removed rather than set to empty, so later
        // code sees it as absent, as it was before.
        if (oldConfig.isEmpty())
            unsetenv ("XDG_CONFIG_HOME");
        else
            setenv ("XDG_CONFIG_HOME", oldConfig.toRawUTF8(), 1);
        // The folder is deleted only after the environment is restored, so nothing set up later
        // points into a removed folder.
        folder.deleteRecursively();
    }

    juce::File configFolder() const { return folder.getChildFile (".config"); }
};

/** The editor in a window of its own, as the standalone program shows it. */
struct EditorWindow : ::testing::Test
{
    // Declared first, so it is built before the processor and destroyed after the window and
    // processor, which keeps their storage folder in place while they shut down.
    ScopedTestHome home;
    std::unique_ptr<TembrelProcessor> processor = tembrel::test::makeStandaloneProcessor();
    std::unique_ptr<juce::DocumentWindow> window;
    TembrelEditor* editor = nullptr;
    double openedAt = 0;

    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs a display";
        if (!TembrelEditor::Browser::areOptionsSupported ({}))
            GTEST_SKIP() << "no web view can start here";

        window = std::make_unique<juce::DocumentWindow> ("Editor under test", juce::Colours::black, 0);
        // The window owns the editor through setContentOwned; this pointer is only a view, valid
        // until window.reset in TearDown.
        editor = dynamic_cast<TembrelEditor*> (processor->createEditor());
        ASSERT_NE (editor, nullptr);
        window->setContentOwned (editor, true);
        // Stamped just before the window shows, so the first reply time covers the start of the
        // helper and the page load.
        openedAt = juce::Time::getMillisecondCounterHiRes();
        window->setVisible (true);
        // A null browser means the web view could not start on this display, and every test of the
        // fixture needs one.
        ASSERT_NE (Access::browser (*editor), nullptr) << "no web view on this display";
    }

    void TearDown() override
    {
        window.reset();
        // Messages posted while the window and editor close are handled here, before the next test
        // builds its own.
        tembrel::test::deliverPendingMessages();
    }

    TembrelEditor::Browser& browser() { return *Access::browser (*editor); }
};
} // namespace

TEST (TembrelEditorLayout, FallbackLabelIsInsetAndFollowsEveryResize)
{
    ScopedTestHome home;
    auto processor = tembrel::test::makeStandaloneProcessor();
    TembrelEditor editor (*processor);

    // The page's storage folder is made before the view starts.
    EXPECT_TRUE (home.configFolder().getChildFile ("CadroTembrelNext62/WebView2").isDirectory());

    for (const auto& size : {juce::Point<int> (900, 650), juce::Point<int> (1440, 960), juce::Point<int> (2400, 1800)})
    {
        editor.setSize (size.x, size.y);
        // The label sits 40 pixels in from each edge: at 900 x 650 its bounds are (40, 40, 820,
        // 570).
        EXPECT_EQ (Access::fallbackLabel (editor).getBounds(), juce::Rectangle<int> (40, 40, size.x - 80, size.y - 80));

        // The view leaves a strip at the bottom, so the corner resizer stays uncovered and usable.
        if (auto* browser = Access::browser (editor))
        {
            EXPECT_EQ (browser->getBounds(),
                       editor.getLocalBounds().withTrimmedBottom (TembrelEditor::cornerStripHeight));
        }
    }

    // Without a web view, the label carries the reason the view is unsupported and the editor runs
    // no timer.
    if (Access::browser (editor) == nullptr)
    {
        EXPECT_TRUE (Access::fallbackLabel (editor).isVisible());
        EXPECT_EQ (Access::fallbackLabel (editor).getText(),
                   tembrel::webViewRecovery::causeText (*TembrelEditor::Browser::whyUnsupported ({})));
        EXPECT_FALSE (editor.isTimerRunning());
    }

    // The lower limits drop to 0 so that 60 x 70 is kept rather than raised to 900 x 650; the
    // label's width of 60 - 80 = -20 then shows as 0.
    editor.setResizeLimits (0, 0, 100, 100);
    editor.setSize (60, 70);
    EXPECT_EQ (Access::fallbackLabel (editor).getBounds(), juce::Rectangle<int> (40, 40, 0, 0));
}

TEST (TembrelEditorLayout, SizeLimits)
{
    ScopedTestHome home;
    auto processor = tembrel::test::makeStandaloneProcessor();
    TembrelEditor editor (*processor);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The editor allows 900 to 2400 pixels of width and 650 to 1800 of height.
    EXPECT_EQ (constrainer->getMinimumWidth(), 900);
    EXPECT_EQ (constrainer->getMinimumHeight(), 650);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2400);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1800);
    EXPECT_TRUE (editor.isResizable());
}

TEST_F (EditorWindow, PageGreetsTheEngineAndRepliesWaitWhileHidden)
{
    // The page comes from the embedded archive, at the tagged root address.
    EXPECT_TRUE (pageSays (browser(), "location.href.startsWith('" + TembrelEditor::Browser::getResourceProviderRoot() +
                                          "?bundle=')"));

    // The page's own "hello" reached the engine and its reply reached the page.
    ASSERT_TRUE (pageSays (browser(), "!!(window.tembrelNative && window.tembrelNative.ready)"));
    // Measured from the moment the window was shown until the page reports itself ready.
    const auto firstReplyMs = juce::Time::getMillisecondCounterHiRes() - openedAt;

    // The resident total covers the helper and every process below it, divided by 1024 to give
    // MiB.
    const auto helper = helperProcess();
    std::cout << "[ measure  ] window open to the page's first engine reply: " << juce::roundToInt (firstReplyMs)
              << " ms\n[ measure  ] helper resident memory: " << residentTreeKiB (helper) / 1024
              << " MiB with its web processes\n";
    RecordProperty ("firstReplyMs", juce::roundToInt (firstReplyMs));

    // The screenshot goes two folders above the executable and is taken with the import command;
    // if that command cannot start, no file appears and the check fails.
    const auto screenshot = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory()
                                .getParentDirectory()
                                .getChildFile ("editor-window.png");
    juce::ChildProcess import;
    if (import.start (juce::StringArray{"import", "-window", "root", screenshot.getFullPathName()}))
        import.waitForProcessToFinish (30000);
    EXPECT_TRUE (screenshot.existsAsFile());

    // A listener of the test's own, and a record of the visibility notices.
    evaluate (browser(), R"js(
        window.testReplies = [];
        window.testVisibility = [];
        window.__JUCE__.backend.addEventListener("tembrelReply", (reply) => window.testReplies.push(reply));
        const setVisible = window.tembrelNative.setVisible;
        window.tembrelNative.setVisible = (visible) => { window.testVisibility.push(visible); setVisible(visible); };
        window.testSend = (id, command) =>
            window.__JUCE__.backend.emitEvent("tembrelCommand", { id, command, data: {}, epoch: -1 });
        true)js");

    // A command sent while the window shows is answered directly, and the reply carries ok.
    evaluate (browser(), "testSend(900001, 'hello'); true");
    ASSERT_TRUE (pageSays (browser(), "testReplies.some((r) => r.id === 900001 && r.ok)"));

    window->setVisible (false);
    // Hiding the window reaches the page through the wrapped setVisible, which records a single
    // false.
    ASSERT_TRUE (pageSays (browser(), "testVisibility.join() === 'false'"));

    // While hidden, replies wait in the link's queue. The test reads that queue rather than the
    // page, since the page must not receive them yet.
    evaluate (browser(), "testSend(900002, 'state'); testSend(900003, 'unknownVerb'); testSend(900004, 'state'); true");
    ASSERT_TRUE (tembrel::test::runMessageLoopUntil (
        [&]
        {
            juce::StringArray ids;
            for (const auto& r : Access::link (*editor).queuedReplies())
                ids.add (r["id"].toString());
            return ids.contains ("900003") && ids.contains ("900004");
        }));
    // The page has received none of the three replies while hidden.
    EXPECT_FALSE (static_cast<bool> (evaluate (browser(), "testReplies.some((r) => r.id >= 900002)")));

    window->setVisible (true);
    ASSERT_TRUE (pageSays (browser(), "testReplies.some((r) => r.id === 900004)"));
    // Showing the window delivers the queued replies in order. 900002 is absent: of the two queued
    // 'state' replies, only the later one reaches the page.
    EXPECT_EQ (evaluate (browser(), "testReplies.filter((r) => r.id >= 900002).map((r) => r.id).join()").toString(),
               "900003,900004");
    EXPECT_EQ (evaluate (browser(), "testVisibility.join()").toString(), "false,true");
    // Delivering the replies empties the queue, so none would be sent twice.
    EXPECT_TRUE (Access::link (*editor).queuedReplies().isEmpty());

    // Quotes, backslashes and accented letters in a failure text reach the page exactly as written.
    evaluate (browser(), R"js(testSend(900005, "x'\"\\</script>\u2028\u00f1"); true)js");
    ASSERT_TRUE (pageSays (browser(), "testReplies.some((r) => r.id === 900005)"));
    // The unknown command's name comes back inside the page's error text, with each character
    // unchanged: quotes, backslash, the closing script tag, U+2028 and ñ.
    EXPECT_EQ (evaluate (browser(), "testReplies.find((r) => r.id === 900005).error").toString(),
               juce::String::fromUTF8 (u8"Acción no reconocida: x'\"\\</script>\u2028ñ"));
}

TEST_F (EditorWindow, PageShowsTheEngineSongAndItsEditsReachTheEngine)
{
    // Connected: the telemetry line has replaced the greeting, so the engine answers the page's polls.
    ASSERT_TRUE (pageSays (browser(), "(document.getElementById('tembrelNativeStatus') || {}).textContent"
                                      "?.startsWith('JUCE conectado') === true"));

    // The engine's project and the page's lanes array must hold the same number of lanes.
    const auto engineLanes = processor->bridge.getWebProject()["lanes"];
    ASSERT_TRUE (engineLanes.isArray());
    EXPECT_EQ (static_cast<int> (evaluate (browser(), "lanes.length")), engineLanes.size());
    // The full editor's lane bank is drawn when that view shows.
    evaluate (browser(), "document.querySelector(\"#premiumApp [data-action='classic']\").click(); true");
    ASSERT_TRUE (pageSays (browser(), "document.body.classList.contains('legacy-mode')"));
    EXPECT_EQ (static_cast<int> (evaluate (browser(), "document.querySelectorAll('#lanes .laneCard').length")),
               engineLanes.size());

    // The input event bubbles from the body so the page's listener sends the change; the engine
    // updates asynchronously, so its value is polled.
    evaluate (browser(),
              "lanes[0].volume = 37; document.body.dispatchEvent(new Event('input', { bubbles: true })); true");
    EXPECT_TRUE (tembrel::test::runMessageLoopUntil (
        [&] { return static_cast<int> (processor->bridge.getWebProject()["lanes"][0]["volume"]) == 37; }));

    const auto screenshot = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory()
                                .getParentDirectory()
                                .getChildFile ("page-connected.png");
    juce::ChildProcess import;
    if (import.start (juce::StringArray{"import", "-window", "root", screenshot.getFullPathName()}))
        import.waitForProcessToFinish (30000);
    EXPECT_TRUE (screenshot.existsAsFile());
}

TEST_F (EditorWindow, AViewWhoseHelperOrWebProcessDiesComesBackConnectedToTheSameSong)
{
    const auto connected = "(document.getElementById('tembrelNativeStatus') || {}).textContent"
                           "?.startsWith('JUCE conectado') === true";
    ASSERT_TRUE (pageSays (browser(), connected));

    // Each road by which the page can end: the helper itself, or WebKit's web process below it.
    for (const bool killWebProcess : {false, true})
    {
        SCOPED_TRACE (killWebProcess ? "web process killed" : "helper killed");
        // Each pass sets its own volume, 37 then 41, so the second pass proves that its own edit
        // survived and not the first one's.
        const auto volume = killWebProcess ? 41 : 37;
        evaluate (browser(), "lanes[0].volume = " + juce::String (volume) +
                                 "; document.body.dispatchEvent(new Event('input', { bubbles: true })); true");
        ASSERT_TRUE (tembrel::test::runMessageLoopUntil (
            [&] { return static_cast<int> (processor->bridge.getWebProject()["lanes"][0]["volume"]) == volume; }));

        const auto helper = helperProcess();
        ASSERT_GT (helper, 0);
        pid_t victim = helper;
        // The web process shows in stat under its name cut to 15 characters, as Linux stores it,
        // and must be a direct child of the helper.
        if (killWebProcess)
            for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false, "[0-9]*"))
                if (entry.getChildFile ("stat").loadFileAsString().contains ("(WebKitWebProces") &&
                    juce::StringArray::fromTokens (
                        entry.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false), " ",
                        {})[2]
                            .getIntValue() == helper)
                    victim = entry.getFileName().getIntValue();
        // Killing the web process needs a victim other than the helper itself; killing the helper
        // needs a helper that was found.
        ASSERT_NE (victim, killWebProcess ? helper : 0);
        ::kill (victim, SIGKILL);

        // The editor says so, starts a new helper and the new page takes the engine's song, which never changed.
        ASSERT_TRUE (tembrel::test::runMessageLoopUntil (
            [&] { return Access::fallbackLabel (*editor).isVisible() || helperProcess() != helper; }));
        ASSERT_TRUE (tembrel::test::runMessageLoopUntil (
            [&] { return helperProcess() > 0 && helperProcess() != helper && browser().isWebViewRunning(); }));
        ASSERT_TRUE (pageSays (browser(), connected));
        // The new page reads the volume back from the engine, which kept the song while the view
        // was gone.
        EXPECT_EQ (static_cast<int> (evaluate (browser(), "lanes[0].volume")), volume);
        EXPECT_EQ (static_cast<int> (processor->bridge.getWebProject()["lanes"][0]["volume"]), volume);
        EXPECT_FALSE (Access::fallbackLabel (*editor).isVisible());

        // The helper that ended was waited for: nothing of it is left, not even a zombie.
        EXPECT_TRUE (tembrel::test::runMessageLoopUntil (
            [&] { return !juce::File ("/proc/" + juce::String (helper)).exists(); }));
    }
}

// Each format must decode, be stored, and be analysed to a tempo of 100, matching the 100.0 passed
// to grooveWav.
TEST_F (EditorWindow, AnalyserPanelDecodesWavMp3OggAndFlac)
{
    // The same groove in the four formats; the web view's decoder reads each one through the panel.
    const auto wav = tembrel::test::grooveWav (100.0, 8.0);
    const std::vector<std::tuple<juce::String, juce::String, juce::MemoryBlock>> formats{
        {"groove.wav", "audio/wav", wav},
        {"groove.mp3", "audio/mpeg", tembrel::test::encodedWithGStreamer (wav, "lamemp3enc")},
        {"groove.ogg", "audio/ogg", tembrel::test::encodedWithGStreamer (wav, "vorbisenc ! oggmux")},
        {"groove.flac", "audio/flac", tembrel::test::encodedWithGStreamer (wav, "flacenc")},
    };

    juce::String files = "window.testFiles = [";
    for (const auto& [name, mime, bytes] : formats)
    {
        // An empty result means the encoder could not run here, so the whole test is skipped
        // rather than failed.
        if (bytes.isEmpty())
            GTEST_SKIP() << "gst-launch-1.0 cannot make " << name << " here (scripts/setup installs it)";
        // Each file's bytes travel as base64 and are rebuilt in the page into a File with its name
        // and MIME type.
        files << "new File([Uint8Array.from(atob('" << juce::Base64::toBase64 (bytes.getData(), bytes.getSize())
              << "'), (c) => c.charCodeAt(0))], '" << name << "', { type: '" << mime << "' }),";
    }
    // testChoose places files on an input through a DataTransfer and fires change, as picking
    // files by hand would.
    files << "];"
             "window.testChoose = (id, chosen) => {"
             "  const input = document.getElementById(id), list = new DataTransfer();"
             "  chosen.forEach((file) => list.items.add(file));"
             "  input.files = list.files;"
             "  input.dispatchEvent(new Event('change'));"
             "};"
             "true";

    ASSERT_TRUE (pageSays (browser(), "!!(window.tembrelNative && window.tembrelNative.ready)"));
    // The bank must have finished loading before files are added, or the save might race that
    // load.
    ASSERT_TRUE (pageSays (browser(), "!document.getElementById('aiBankList').textContent.startsWith('Cargando')"));
    evaluate (browser(), files);
    const juce::String status = "document.getElementById('aiAnalysisStatus').textContent";

    // All four go into the local bank, each decoded and labelled on the way.
    evaluate (browser(), "document.getElementById('pAiNav').click(); testChoose('aiBankFiles', testFiles); true");
    // The result is not asserted here; if the wait times out, the check below prints the text
    // actually shown.
    pageSays (browser(), status + ".includes('guardado')");
    EXPECT_EQ (evaluate (browser(), status).toString(),
               juce::String::fromUTF8 (u8"4 sonido(s) guardado(s) en la biblioteca local."));

    // Each one is analysed at its tempo.
    for (int i = 0; i < static_cast<int> (formats.size()); ++i)
    {
        const auto& name = std::get<0> (formats[static_cast<size_t> (i)]);
        evaluate (browser(), "testChoose('aiAnalyzeFile', [testFiles[" + juce::String (i) +
                                 "]]); document.getElementById('aiStartAnalysis').click(); true");
        pageSays (browser(), "!" + status + ".startsWith('Analizando')");
        EXPECT_TRUE (evaluate (browser(), status).toString().startsWith (juce::String::fromUTF8 (u8"⚠ Estimación")))
            << name << ": " << evaluate (browser(), status).toString();
        EXPECT_EQ (evaluate (browser(), "document.getElementById('aiBpmValue').textContent").toString(), "100") << name;
        // The tempo field is cleared so that the next file's check cannot pass on a value left
        // from this one.
        evaluate (browser(), "document.getElementById('aiBpmValue').textContent = ''; true");
    }
}
