#include "TembrelEditor.h"

#include "EditorSize.h"
#include "GuardedJackType.h"
#include "QuitSignals.h"
#include "SampleImport.h"
#include "StandaloneDevices.h"
#include "WebViewRecovery.h"
#include "webui/PageArchive.h"
#include "webui/ResourceProvider.h"
#include "webview/component/DesktopScale.h"

TembrelEditor::TembrelEditor (TembrelProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), processorRef (processorToEdit),
      files (*this, tembrel::FileDialog::native (*this)), link (*this)
{
    // The window and its page follow the desktop's scale together; sizes below are in the scaled units.
    tembrel::web::followDesktopScale();
    setResizable (true, true);
    setResizeLimits (tembrel::editorSize::minimumWidth, tembrel::editorSize::minimumHeight,
                     tembrel::editorSize::maximumWidth, tembrel::editorSize::maximumHeight);

    std::optional<juce::Rectangle<int>> userArea;

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;

    const auto size = tembrel::editorSize::initialSize (userArea);
    setSize (size.x, size.y);

    if (auto* devices = tembrel::standaloneDeviceManager())
    {
        tembrel::jack::guardJack (*devices);
        jackOutputs = std::make_unique<tembrel::jack::OutputDefault> (*devices);
        tembrel::quitOnTerminationSignals();
    }

    const auto browserOptions = options();

    if (const auto unsupported = Browser::whyUnsupported (browserOptions))
    {
        showNotice (tembrel::webViewRecovery::causeText (*unsupported), false);
        return;
    }

    retryButton.setButtonText (tembrel::webViewRecovery::retryNowText());
    retryButton.onClick = [this] { restartWebView(); };

    browser = std::make_unique<Browser> (browserOptions);
    addAndMakeVisible (*browser);
    resized();

    // The tag only makes the address differ between archives, so the view never shows a stale page.
    const auto tag = tembrel::webui::archiveTag (tembrel::webui::embeddedPageArchive());
    browser->goToURL (Browser::getResourceProviderRoot() + "?bundle=" + tag);

    startTimerHz (20);
}

TembrelEditor::~TembrelEditor()
{
    stopTimer();
    files.closeDialog();
    browser.reset();
}

tembrel::web::WebBrowserComponent::Options TembrelEditor::options()
{
    using Options = tembrel::web::WebBrowserComponent::Options;

    // The page's local storage and IndexedDB live here, so they outlast the editor and the program.
    const auto userData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("CadroTembrelNext62")
                              .getChildFile ("WebView2");
    userData.createDirectory();

    return Options()
        .withNativeIntegrationEnabled()
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withResourceProvider ([this] (const juce::String& path) { return serveResource (path); })
        .withRequestBodyProvider ([this] (const juce::String& path, const Browser::RequestBody& body)
                                  { return tembrel::sampleImport::answer (processorRef, path, body); },
                                  tembrel::sampleImport::maxBodySize)
        .withEventListener (tembrel::PageLink::commandEvent,
                            [this] (const juce::var& payload) { handleCommand (payload); })
        .withBackend (Options::Backend::webview2)
        .withWinWebView2Options (
            Options::WinWebView2().withUserDataFolder (userData).withStatusBarDisabled().withBackgroundColour (
                juce::Colour (pageBackground)));
}

std::optional<tembrel::web::WebBrowserComponent::Resource> TembrelEditor::serveResource (const juce::String& path)
{
    return tembrel::webui::serveResource (path, tembrel::webui::embeddedPageArchive());
}

void TembrelEditor::showNotice (const juce::String& text, bool withRetryButton)
{
    fallbackLabel.setText (text, juce::dontSendNotification);
    fallbackLabel.setJustificationType (juce::Justification::centred);
    fallbackLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (fallbackLabel);
    fallbackLabel.toFront (false);

    if (withRetryButton)
    {
        addAndMakeVisible (retryButton);
        retryButton.toFront (false);
    }
    else
    {
        retryButton.setVisible (false);
    }
    resized();
}

void TembrelEditor::hideNotice()
{
    fallbackLabel.setVisible (false);
    retryButton.setVisible (false);
}

// The helper, or WebKit's web process with it, has ended, or a new one could not start. The engine is not touched:
// the new page greets it and takes its song. A view that keeps failing is started less and less often, never
// given up.
void TembrelEditor::webViewEnded (const tembrel::web::WebViewFailure& failure)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (pageLoadedMs > 0 && now - pageLoadedMs >= tembrel::webViewRecovery::steadyMs)
        startsInARow = 0;
    pageLoadedMs = 0;

    lastFailure = failure;
    restartDueMs = now + tembrel::webViewRecovery::delayMs (startsInARow);
    noticeSeconds = -1;
    updateRetryNotice();
    juce::Logger::writeToLog (fallbackLabel.getText());
}

// Runs from a timer tick or the button: the helper that ended has finished its last callback by then.
void TembrelEditor::restartWebView()
{
    if (browser == nullptr)
        return;

    restartDueMs = 0;
    ++startsInARow;
    if (lastFailure.has_value())
        showFailureNotice (tembrel::webViewRecovery::reopeningText());

    // Replies for the page that ended would meet the new page's requests, whose ids start again from 1.
    link.pageReloaded();
    // A helper that cannot start reports it through webViewFailed, as one that ends does.
    browser->restartWebView();
}

// While a start waits: the cause and the seconds left, redrawn when they change.
void TembrelEditor::updateRetryNotice()
{
    if (restartDueMs <= 0 || !lastFailure.has_value())
        return;
    const auto left = restartDueMs - juce::Time::getMillisecondCounterHiRes();
    const auto seconds = juce::jmax (1, static_cast<int> (std::ceil (left / 1000.0)));
    if (seconds == noticeSeconds)
        return;
    noticeSeconds = seconds;
    showFailureNotice (tembrel::webViewRecovery::waitingText (seconds));
}

// The last failure's cause, then what happens next, with the button to start at once.
void TembrelEditor::showFailureNotice (const juce::String& whatNext)
{
    showNotice (tembrel::webViewRecovery::causeText (*lastFailure) + " " + whatNext, true);
}

void TembrelEditor::pageLoaded()
{
    if (pageLoadedMs <= 0)
        pageLoadedMs = juce::Time::getMillisecondCounterHiRes();
    if (lastFailure.has_value() && restartDueMs <= 0)
    {
        lastFailure.reset();
        hideNotice();
    }
}

void TembrelEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (pageBackground)); }

void TembrelEditor::resized()
{
    if (browser != nullptr)
        browser->setBounds (getLocalBounds().withTrimmedBottom (cornerStripHeight));

    fallbackLabel.setBounds (getLocalBounds().reduced (40));
    // Just below the notice's middle line.
    retryButton.setBounds (getLocalBounds().getCentreX() - 100, getLocalBounds().getCentreY() + 30, 200, 36);
}

void TembrelEditor::timerCallback()
{
    // Installs a project that waited for a scene switch the audio thread has now performed.
    processorRef.applyPendingWebProject();
    link.tick();

    if (restartDueMs > 0 && juce::Time::getMillisecondCounterHiRes() >= restartDueMs)
        restartWebView();
    else
        updateRetryNotice();

    // While the view is hidden or minimised the page rests and only its return is waited for; the view's own
    // visibility check runs five times a second, so a faster tick would find nothing sooner.
    const auto hz = isPageViewShowing() ? 20 : 5;
    if (getTimerInterval() != 1000 / hz)
        startTimerHz (hz);
}

void TembrelEditor::handleCommand (const juce::var& payload) { link.handleCommand (payload); }

void TembrelEditor::fileAction (int id, const juce::String& command, const juce::var& data)
{
    files.fileAction (id, command, data);
}

//==============================================================================
bool TembrelEditor::hasPageView() const { return browser != nullptr; }

bool TembrelEditor::isPageViewShowing() const { return browser != nullptr && browser->isShowing(); }

void TembrelEditor::emitToPage (const juce::Identifier& eventId, const juce::var& payload)
{
    browser->emitEventIfBrowserIsVisible (eventId, payload);
}

void TembrelEditor::runPageScript (const juce::String& script) { browser->evaluateJavascript (script); }

juce::var TembrelEditor::runCommand (const juce::String& command, const juce::var& data, int64_t epoch)
{
    return processorRef.nativeCommand (command, data, epoch);
}

void TembrelEditor::startFileAction (int id, const juce::String& command, const juce::var& data)
{
    fileAction (id, command, data);
}

bool TembrelEditor::saveDocumentToFile (const juce::File& file, juce::String& why)
{
    return processorRef.saveDocumentToFile (file, &why);
}

bool TembrelEditor::loadProjectFromFile (const juce::File& file, juce::String& error)
{
    return processorRef.loadProjectFromFile (file, error);
}

bool TembrelEditor::writeMidiFile (const juce::File& file, juce::String& why)
{
    return processorRef.writeMidiFile (file, &why);
}

bool TembrelEditor::renderWavFile (const juce::File& file, juce::String& error)
{
    return processorRef.renderWavFile (file, error);
}

juce::String TembrelEditor::leftOutOfProjectFile() { return processorRef.leftOutOfProjectFile(); }

void TembrelEditor::fileDialogChanged (int id, bool open) { link.sendFileDialogNotice (id, open); }

juce::String TembrelEditor::songName() { return processorRef.bridge.songName(); }

juce::var TembrelEditor::hello() { return processorRef.nativeCommand ("hello", {}, -1); }

void TembrelEditor::sendReply (int id, bool ok, const juce::var& payload) { link.sendReply (id, ok, payload); }

//==============================================================================
TembrelEditor::Browser::Browser (const Options& options) : tembrel::web::WebBrowserComponent (options) {}

bool TembrelEditor::Browser::pageAboutToLoad (const juce::String& url)
{
    return tembrel::navigation::allowsPageLoad (url, getResourceProviderRoot());
}

void TembrelEditor::Browser::newWindowAttemptingToLoad (const juce::String& url)
{
    // Nothing opens inside the view; plain https links go to the user's browser.
    if (auto* editor = findParentComponentOfClass<TembrelEditor>())
        editor->systemBrowser.open (url);
}

void TembrelEditor::Browser::pageFinishedLoading (const juce::String&)
{
    if (auto* editor = findParentComponentOfClass<TembrelEditor>())
        editor->pageLoaded();
}

void TembrelEditor::Browser::webViewFailed (const tembrel::web::WebViewFailure& failure)
{
    if (auto* editor = findParentComponentOfClass<TembrelEditor>())
        editor->webViewEnded (failure);
}
