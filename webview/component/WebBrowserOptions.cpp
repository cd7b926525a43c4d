/*
 * Builds immutable option sets: each method copies the object it is called on, changes one setting
 * and returns the copy, so the original stays as it was and chained calls collect their settings
 * in order. A later call for the same setting replaces the earlier value, except event listeners,
 * which accumulate.
 */
#include "WebBrowserComponent.h"

namespace tembrel::web
{

using Options = WebBrowserComponent::Options;

Options::WinWebView2 Options::WinWebView2::withUserDataFolder (const juce::File& folder) const
{
    auto copy = *this;
    copy.userDataFolder = folder;
    return copy;
}

Options::WinWebView2 Options::WinWebView2::withStatusBarDisabled() const
{
    auto copy = *this;
    copy.statusBarDisabled = true;
    return copy;
}

Options::WinWebView2 Options::WinWebView2::withBackgroundColour (juce::Colour colour) const
{
    auto copy = *this;
    copy.backgroundColour = colour;
    return copy;
}

Options Options::withBackend (Backend newBackend) const
{
    auto copy = *this;
    copy.backend = newBackend;
    return copy;
}

Options Options::withKeepPageLoadedWhenBrowserIsHidden() const
{
    auto copy = *this;
    copy.keepPageLoaded = true;
    return copy;
}

// Unlike the other flags this one takes a value, so a later call with false turns integration off
// again.
Options Options::withNativeIntegrationEnabled (bool enabled) const
{
    auto copy = *this;
    copy.nativeIntegration = enabled;
    return copy;
}

// The provider and origin are replaced together, so leaving out the origin clears one given by an
// earlier call.
Options Options::withResourceProvider (ResourceProvider provider, std::optional<juce::String> origin) const
{
    auto copy = *this;
    copy.resourceProvider = std::move (provider);
    copy.allowedOrigin = std::move (origin);
    return copy;
}

Options Options::withRequestBodyProvider (RequestBodyProvider provider, std::size_t maxBodySize) const
{
    auto copy = *this;
    copy.requestBodyProvider = std::move (provider);
    copy.maxRequestBodySize = maxBodySize;
    return copy;
}

// Appends instead of replacing, so the same event id may appear several times, each entry kept in
// call order.
Options Options::withEventListener (const juce::Identifier& eventId, NativeEventListener listener) const
{
    auto copy = *this;
    copy.eventListeners.emplace_back (eventId, std::move (listener));
    return copy;
}

Options Options::withWinWebView2Options (const WinWebView2& options) const
{
    auto copy = *this;
    copy.winWebView2 = options;
    return copy;
}

Options Options::withHelperExecutable (const juce::File& helper) const
{
    auto copy = *this;
    copy.helperExecutable = helper;
    return copy;
}

} // namespace tembrel::web
