#pragma once

// JUCE's standalone window, after the modules it is written against (the order matters).
#include <juce_audio_processors/juce_audio_processors.h>

#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <functional>

namespace tembrel
{
/** JUCE's standalone window with its Options menu in Spanish, like the rest of the program; resetting the song
    asks first. `beforeReset` and `afterReset` run around the reset (the processor is replaced in between);
    `onClose` runs when the window's close button is pressed. */
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    struct Actions
    {
        std::function<void()> onClose, beforeReset, afterReset;
    };

    StandaloneWindow (const juce::String& title, juce::PropertySet* settings, Actions actions);

    void closeButtonPressed() override;
    void resized() override;

    /** The texts of JUCE's dialogs that the menu opens, in Spanish. */
    static void installSpanishTexts();

private:
    Actions actions;
    juce::TextButton* optionsButton = nullptr;

    void buttonClicked (juce::Button*) override;
    void askToReset();
};
} // namespace tembrel
