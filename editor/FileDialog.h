#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tembrel
{
/** One file dialog. It stays open until it answers or is destroyed; destroying it closes it. */
class FileDialog
{
public:
    struct Settings
    {
        juce::String title;
        juce::File initialFile;
        juce::String patterns;
    };

    /** Receives the chosen file, or the empty file when the user cancelled. */
    using Callback = std::function<void (const juce::File& chosen)>;
    using Factory = std::function<std::unique_ptr<FileDialog> (const Settings&)>;

    virtual ~FileDialog() = default;

    /** Shows the dialog and returns at once; flags are juce::FileBrowserComponent's. */
    virtual void launch (int flags, Callback callback) = 0;

    /** Brings the open dialog back to the front, with the keyboard, when the user asks for another one. */
    virtual void raise() {}

    /** Dialogs of the operating system, through juce::FileChooser, each kept in front of the window that holds
        `owner` (the desktop's dialog is a program of its own, told which window it belongs to). */
    static Factory native (juce::Component& owner);
};
} // namespace tembrel
