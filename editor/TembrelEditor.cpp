#include "TembrelEditor.h"

#include "EditorSize.h"
#include "webui/PageArchive.h"
#include "webui/ResourceProvider.h"

TembrelEditor::TembrelEditor (TembrelProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), processorRef (processorToEdit),
      files (*this, tembrel::FileDialog::native()), link (*this)
{
    setResizable (true, true);
    setResizeLimits (tembrel::editorSize::minimumWidth, tembrel::editorSize::minimumHeight,
                     tembrel::editorSize::maximumWidth, tembrel::editorSize::maximumHeight);

    std::optional<juce::Rectangle<int>> userArea;

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;

    const auto size = tembrel::editorSize::initialSize (userArea);
    setSize (size.x, size.y);

    const auto browserOptions = options();

    if (!Browser::areOptionsSupported (browserOptions))
    {
        showFallback();
        return;
    }

    browser = std::make_unique<Browser> (browserOptions);
    addAndMakeVisible (*browser);
    browser->setBounds (getLocalBounds());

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

juce::String TembrelEditor::fallbackText()
{
    return juce::String::fromUTF8 (u8"No se puede iniciar la interfaz original. En Windows comprueba Microsoft Edge "
                                   u8"WebView2 Runtime (Evergreen).");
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
        .withEventListener (tembrel::PageLink::commandEvent,
                            [this] (const juce::var& payload) { handleCommand (payload); })
        .withBackend (Options::Backend::webview2)
        .withWinWebView2Options (Options::WinWebView2().withUserDataFolder (userData).withStatusBarDisabled());
}

std::optional<tembrel::web::WebBrowserComponent::Resource> TembrelEditor::serveResource (const juce::String& path)
{
    return tembrel::webui::serveResource (path, tembrel::webui::embeddedPageArchive());
}

void TembrelEditor::showFallback()
{
    if (browser != nullptr)
        browser->setVisible (false);

    fallbackLabel.setText (fallbackText(), juce::dontSendNotification);
    fallbackLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (fallbackLabel);
    fallbackLabel.toFront (false);
    resized();
}

void TembrelEditor::resized()
{
    if (browser != nullptr)
        browser->setBounds (getLocalBounds());

    fallbackLabel.setBounds (getLocalBounds().reduced (40));
}

void TembrelEditor::timerCallback()
{
    // Installs a project that waited for a scene switch the audio thread has now performed.
    processorRef.applyPendingWebProject();
    link.tick();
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

bool TembrelEditor::saveDocumentToFile (const juce::File& file) { return processorRef.saveDocumentToFile (file); }

bool TembrelEditor::loadProjectFromFile (const juce::File& file, juce::String& error)
{
    return processorRef.loadProjectFromFile (file, error);
}

bool TembrelEditor::writeMidiFile (const juce::File& file) { return processorRef.writeMidiFile (file); }

bool TembrelEditor::renderWavFile (const juce::File& file, juce::String& error)
{
    return processorRef.renderWavFile (file, error);
}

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

void TembrelEditor::Browser::webViewFailed (const juce::String&)
{
    if (auto* editor = findParentComponentOfClass<TembrelEditor>())
        editor->showFallback();
}
