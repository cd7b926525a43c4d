#pragma once

#include "FileActions.h"
#include "JackOutputDefault.h"
#include "NavigationPolicy.h"
#include "PageLink.h"
#include "plugin/TembrelProcessor.h"
#include "webview/component/WebBrowserComponent.h"

#include <memory>
#include <optional>

/** The plug-in's editor: one web view that shows the page packed into the program, relays the page's commands
    to the processor and their replies back, and runs the file dialogs the page asks for. When no web view can
    be made here, it shows one line of text instead; when the view ends or fails to start, it says why and starts
    it again, waiting longer each time it keeps failing, with a button to try at once. The processor keeps playing
    either way. */
class TembrelEditor : public juce::AudioProcessorEditor,
                      public juce::Timer,
                      private tembrel::PageLink::Host,
                      private tembrel::FileActions::Host
{
public:
    explicit TembrelEditor (TembrelProcessor& processorToEdit);
    ~TembrelEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** What the page paints behind everything; the editor and the web view show it before the page draws. */
    static constexpr juce::uint32 pageBackground = 0xff030913;
    /** Height of the strip below the web view that leaves the corner resizer uncovered (JUCE's resizer size):
        the view is a window of its own and would cover anything drawn there. */
    static constexpr int cornerStripHeight = 18;

    /** The web view: keeps the main page on the page's own addresses and sends https links to the user's
        browser. */
    class Browser : public tembrel::web::WebBrowserComponent
    {
    public:
        explicit Browser (const Options& options);

        bool pageAboutToLoad (const juce::String& url) override;
        void pageFinishedLoading (const juce::String& url) override;
        void newWindowAttemptingToLoad (const juce::String& url) override;
        void webViewFailed (const tembrel::web::WebViewFailure& failure) override;
    };

private:
    TembrelProcessor& processorRef;
    std::unique_ptr<Browser> browser;
    juce::Label fallbackLabel;
    juce::TextButton retryButton;
    tembrel::FileActions files; // holds the file dialog
    tembrel::PageLink link;     // holds the visibility last announced and the replies queued while hidden
    tembrel::navigation::SystemBrowser systemBrowser;
    std::unique_ptr<tembrel::jack::OutputDefault> jackOutputs; // the standalone's JACK output, when it has none

    tembrel::web::WebBrowserComponent::Options options();
    std::optional<tembrel::web::WebBrowserComponent::Resource> serveResource (const juce::String& path);
    void handleCommand (const juce::var& payload);
    void fileAction (int id, const juce::String& command, const juce::var& data);
    void webViewEnded (const tembrel::web::WebViewFailure& failure);
    void pageLoaded();
    void restartWebView();
    void updateRetryNotice();
    void showFailureNotice (const juce::String& whatNext);
    void showNotice (const juce::String& text, bool withRetryButton);
    void hideNotice();

    // Starting the view again after it ended
    std::optional<tembrel::web::WebViewFailure> lastFailure; // why the view is down; nothing while it runs
    int startsInARow = 0;                                    // starts since a page last stayed up
    double pageLoadedMs = 0;                                 // when the running view's page loaded; 0: not yet
    double restartDueMs = 0;                                 // when the next start is due; 0: none waits
    int noticeSeconds = -1;                                  // the seconds the notice shows, to redraw it on change

    // tembrel::PageLink::Host
    bool hasPageView() const override;
    bool isPageViewShowing() const override;
    void emitToPage (const juce::Identifier& eventId, const juce::var& payload) override;
    void runPageScript (const juce::String& script) override;
    juce::var runCommand (const juce::String& command, const juce::var& data, int64_t epoch) override;
    void startFileAction (int id, const juce::String& command, const juce::var& data) override;

    // tembrel::FileActions::Host
    bool saveDocumentToFile (const juce::File& file, juce::String& why) override;
    bool loadProjectFromFile (const juce::File& file, juce::String& error) override;
    bool writeMidiFile (const juce::File& file, juce::String& why) override;
    bool renderWavFile (const juce::File& file, juce::String& error) override;
    juce::String leftOutOfProjectFile() override;
    void fileDialogChanged (int id, bool open) override;
    juce::String songName() override;
    juce::var hello() override;
    void sendReply (int id, bool ok, const juce::var& payload) override;

    friend struct TembrelEditorTestAccess;
    friend class Browser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TembrelEditor)
};
