#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <memory>

namespace tembrel::web
{

/** Saves the page's downloads where the user chooses, one save dialog at a time; later downloads wait. */
class DownloadSaver
{
public:
    DownloadSaver() = default;

    /** Queues the download and shows its dialog when no other is open. */
    void save (const juce::String& suggestedName, const juce::MemoryBlock& data);

    /** Replaces target's content with data the safe way (engine/FileReplace.h); no bytes make an empty file. */
    static bool writeFile (const juce::File& target, const juce::MemoryBlock& data);

    /** Where the dialog starts: the documents folder (the home when it does not exist) joined with the legal
        form of the suggested name. */
    static juce::File proposedFile (const juce::String& suggestedName);

private:
    struct Download
    {
        juce::String name;
        juce::MemoryBlock data;
    };

    void showNext();
    void finished (const juce::File& chosen);

    std::deque<Download> pending;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DownloadSaver)
    JUCE_DECLARE_NON_COPYABLE (DownloadSaver)
};

} // namespace tembrel::web
