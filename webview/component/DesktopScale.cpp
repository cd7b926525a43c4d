#include "DesktopScale.h"

#include "DesktopWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>

namespace tembrel::web
{
namespace
{
    int wholeScale (double scale) { return juce::jlimit (1, 16, static_cast<int> (std::lround (scale))); }

    int environmentScale()
    {
        const auto text = juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {}).trim();
        return text.containsOnly ("0123456789") && text.getIntValue() >= 1 ? juce::jmin (16, text.getIntValue()) : 0;
    }

    int resourceScale()
    {
        auto* display = desktop::connection();
        if (display == nullptr)
            return 0;
        const char* dpi = XGetDefault (display, "Xft", "dpi");
        const double value = dpi != nullptr ? std::atof (dpi) : 0.0;
        return value > 0.0 ? wholeScale (value / 96.0) : 0;
    }

    // JUCE's own scale for the primary display, without the global factor over it.
    double juceDisplayScale()
    {
        auto& desktop = juce::Desktop::getInstance();
        const auto* primary = desktop.getDisplays().getPrimaryDisplay();
        return primary != nullptr ? primary->scale / desktop.getGlobalScaleFactor() : 1.0;
    }
} // namespace

int desktopScale()
{
    if (const auto scale = environmentScale())
        return scale;
    if (const auto scale = resourceScale())
        return scale;
    return wholeScale (juceDisplayScale());
}

void followDesktopScale()
{
    if (!juce::JUCEApplicationBase::isStandaloneApp())
        return;
    const auto own = juceDisplayScale();
    if (own > 0.0)
        juce::Desktop::getInstance().setGlobalScaleFactor (static_cast<float> (desktopScale() / own));
}

int drawingScale (const juce::Component& component)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display =
        component.isShowing() ? displays.getDisplayForRect (component.getScreenBounds()) : displays.getPrimaryDisplay();
    return wholeScale (display != nullptr ? display->scale : 1.0);
}
} // namespace tembrel::web
