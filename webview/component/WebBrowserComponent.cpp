#include "WebBrowserComponent.h"

namespace tembrel::web
{

class WebBrowserComponent::Pimpl
{
public:
    explicit Pimpl (const Options& o) : options (o) {}

    Options options;
};

WebBrowserComponent::WebBrowserComponent (const Options& options) : pimpl (std::make_unique<Pimpl> (options)) {}

WebBrowserComponent::WebBrowserComponent () : WebBrowserComponent (Options{}) {}

WebBrowserComponent::~WebBrowserComponent () = default;

bool WebBrowserComponent::areOptionsSupported (const Options&) { return false; }

juce::String WebBrowserComponent::getResourceProviderRoot () { return "juce://juce.backend/"; }

juce::File WebBrowserComponent::findHelperExecutable (const Options& options)
{
    if (options.getHelperExecutable () != juce::File ())
        return options.getHelperExecutable ();

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("tembrel-webview-helper");
}

void WebBrowserComponent::goToURL (const juce::String&, const juce::StringArray*, const juce::MemoryBlock*) {}

void WebBrowserComponent::evaluateJavascript (const juce::String&, EvaluationCallback callback)
{
    if (callback != nullptr)
        callback (EvaluationResult (
            EvaluationResult::Error{EvaluationResult::Error::Type::unknown, "The web view is not running"}));
}

void WebBrowserComponent::emitEventIfBrowserIsVisible (const juce::Identifier&, const juce::var&) {}

bool WebBrowserComponent::isWebViewRunning () const noexcept { return false; }

bool WebBrowserComponent::pageAboutToLoad (const juce::String&) { return true; }

void WebBrowserComponent::pageFinishedLoading (const juce::String&) {}

void WebBrowserComponent::newWindowAttemptingToLoad (const juce::String&) {}

void WebBrowserComponent::downloadRequested (const juce::String&, const juce::MemoryBlock&) {}

void WebBrowserComponent::webViewFailed (const juce::String&) {}

void WebBrowserComponent::resized () {}

void WebBrowserComponent::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

} // namespace tembrel::web
