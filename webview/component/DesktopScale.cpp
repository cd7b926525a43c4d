/*
 * Works out one whole-number scale from 1 to 16, taking GDK_SCALE first, then Xft.dpi, then JUCE's
 * primary display scale. followDesktopScale applies it as JUCE's global scale factor. textScale
 * derives a GTK text factor from the same Xft.dpi, and drawingScale rounds the scale of the
 * display a component is on. X queries give no signal when desktop::connection() is null.
 */
#include "DesktopScale.h"

#include "DesktopWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace tembrel::web
{
namespace
{
    // Rounds half away from zero and clamps: 1.5 gives 2, 0.4 gives 1, 20 gives 16.
    int wholeScale (double scale) { return juce::jlimit (1, 16, static_cast<int> (std::lround (scale))); }

    int environmentScale()
    {
        const auto text = juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {}).trim();
        // "0" or any non-digit text counts as no signal (0); 20 is capped to 16.
        return text.containsOnly ("0123456789") && text.getIntValue() >= 1 ? juce::jmin (16, text.getIntValue()) : 0;
    }

    // Xft.dpi of the X resources, 0 when there is none.
    double resourceDpi()
    {
        auto* display = desktop::connection();
        if (display == nullptr)
            return 0.0;
        const char* dpi = XGetDefault (display, "Xft", "dpi");
        const double value = dpi != nullptr ? std::atof (dpi) : 0.0;
        return value > 0.0 ? value : 0.0;
    }

    int resourceScale()
    {
        const auto dpi = resourceDpi();
        // 144 dpi is 1.5 steps, which rounds to scale 2.
        return dpi > 0.0 ? wholeScale (dpi / 96.0) : 0;
    }

    bool xsettingsRun()
    {
        auto* display = desktop::connection();
        if (display == nullptr)
            return false;
        const auto name = "_XSETTINGS_S" + std::to_string (DefaultScreen (display));
        // An owner of this selection means an XSETTINGS manager runs on the screen.
        return XGetSelectionOwner (display, XInternAtom (display, name.c_str(), False)) != None;
    }

    // JUCE's own scale for the primary display, without the global factor over it.
    double juceDisplayScale()
    {
        auto& desktop = juce::Desktop::getInstance();
        const auto* primary = desktop.getDisplays().getPrimaryDisplay();
        // Dividing out the global factor keeps followDesktopScale's own setting from feeding back:
        // scale 4 under factor 2 reads 2.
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

double textScale()
{
    const auto dpi = resourceDpi();
    if (dpi <= 0.0 || xsettingsRun())
        return 1.0;
    // 192 dpi gives 0.5. 120 dpi is 1.25 steps, rounded to 1, so it gives 1.0 and the larger text
    // stays.
    return 1.0 / wholeScale (dpi / 96.0);
}

void followDesktopScale()
{
    if (!juce::JUCEApplicationBase::isStandaloneApp())
        return;
    const auto own = juceDisplayScale();
    // For example, a desktop scale of 2 over JUCE's own 1 sets the global factor to 2.0.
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
