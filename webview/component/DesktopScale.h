#pragma once

namespace juce
{
class Component;
}

namespace tembrel::web
{
/** The desktop's scale for this program's windows, a whole number from 1 up, from the first of these signals that
    is there:
    1. GDK_SCALE in the environment (GTK's own, and what X11 desktops set for a HiDPI screen);
    2. Xft.dpi of the display's X resources, in steps of 96 dpi, rounded (0.5 up);
    3. the scale JUCE reads itself: XSETTINGS' Gdk/WindowScalingFactor, GNOME's and Ubuntu's scale settings, else
       the monitor's own dpi in steps of 96.
    A signal that disagrees with an earlier one is overruled by it: JUCE's windows and the web view both follow
    the one scale. GDK_DPI_SCALE (text only) is left to the web view as it is. */
int desktopScale();

/** The factor for GTK's text scale (GDK_DPI_SCALE) that takes the whole-number scale out of the X resources'
    Xft.dpi: GTK takes Xft.dpi as its text resolution where no XSETTINGS manager runs, and WebKit zooms the page by
    that resolution on top of the window scale (Xft.dpi 192 at scale 2 would zoom it twice). What Xft.dpi holds
    beyond whole steps of 96 (120 dpi: larger text) stays. 1 where nothing needs undoing. */
double textScale();

/** In the standalone program: JUCE's windows (their title bars and the editor alike) take desktopScale(),
    through JUCE's global scale factor over whatever scale JUCE finds itself. Plug-in hosts scale their own
    windows, so nothing changes inside one. */
void followDesktopScale();

/** The scale at which JUCE draws a component: that of the display it is on (the primary one while it is on no
    screen), rounded to a whole number from 1 up; the web view's helper draws at this scale. */
int drawingScale (const juce::Component& component);
} // namespace tembrel::web
