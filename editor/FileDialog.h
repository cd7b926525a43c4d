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

    /** Dialogs of the operating system, through juce::FileChooser. */
    static Factory native();
};
} // namespace tembrel
