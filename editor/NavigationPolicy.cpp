#include "NavigationPolicy.h"

#include <algorithm>

namespace tembrel::navigation
{
namespace
{
    bool holdsSpaceOrControl (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
                c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF)
                return true;
        }

        return false;
    }
} // namespace

bool allowsPageLoad (const juce::String& url, const juce::String& resourceRoot)
{
    return url == "about:blank" || (resourceRoot.isNotEmpty() && url.startsWith (resourceRoot));
}

bool opensInSystemBrowser (const juce::String& url)
{
    return url.startsWith ("https://") && !holdsSpaceOrControl (url);
}

bool SystemBrowser::open (const juce::String& url)
{
    if (!opensInSystemBrowser (url))
        return false;

    // Asking a finished opener whether it runs also reaps it.
    openers.erase (std::remove_if (openers.begin(), openers.end(), [] (auto& p) { return !p->isRunning(); }),
                   openers.end());

    auto opener = std::make_unique<juce::ChildProcess>();

    if (!opener->start (juce::StringArray{"xdg-open", url}, 0))
        return false;

    openers.push_back (std::move (opener));
    return true;
}
} // namespace tembrel::navigation
