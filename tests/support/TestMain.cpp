#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

namespace
{
// JUCE installs its forgiving X error handler only inside a JUCEApplication. Without one, Xlib's default handler
// ends the program at the first harmless error (JUCE asks for window-manager atoms that Xvfb does not have).
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    XSetErrorHandler (ignoreXError);
    // The parameter tree needs a message manager; no display is needed for it.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
