#pragma once

#include "FileDialog.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tembrel
{
/** The page's file verbs ("save", "open", "exportMidi", "exportWav", "download"): one file dialog at a time,
    whose answer runs the action and sends the reply. A dialog starts in the folder of the file last chosen, else
    in the user's home (a download: in the documents folder when it exists, else the home). A save or an export
    proposes a file named after the song, a download the name the page gave. The dialog object lives until a
    message posted after its answer releases it, never inside its own callback. Everything runs on the message
    thread. */
class FileActions
{
public:
    /** The engine operations and the reply channel that the actions use. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** The writers of a project and a MIDI file say in `why` why a file could not be written (a clause that
            follows the generic failure sentence); the open and the WAV export give a sentence of their own. */
        virtual bool saveDocumentToFile (const juce::File& file, juce::String& why) = 0;
        virtual bool loadProjectFromFile (const juce::File& file, juce::String& error) = 0;
        virtual bool writeMidiFile (const juce::File& file, juce::String& why) = 0;
        virtual bool renderWavFile (const juce::File& file, juce::String& error) = 0;
        /** What of the song a project file cannot hold (sounds played from files named by the host's state): a
            Spanish text, empty when it holds everything. */
        virtual juce::String leftOutOfProjectFile() = 0;
        /** The dialog of request `id` has opened (true) or closed (false); the page waits for no reply while
            the user looks at the dialog. */
        virtual void fileDialogChanged (int id, bool open) = 0;
        /** The song's name as the page last sent it; empty when it has none. */
        virtual juce::String songName() = 0;
        /** The engine's greeting, taken after every finished action. */
        virtual juce::var hello() = 0;
        virtual void sendReply (int id, bool ok, const juce::var& payload) = 0;
    };

    static constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    static constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                     juce::FileBrowserComponent::warnAboutOverwriting;

    FileActions (Host& host, FileDialog::Factory makeDialog);
    ~FileActions();

    /** Opens the dialog for a file verb; the reply follows from the dialog's answer. */
    void fileAction (int id, const juce::String& command, const juce::var& data);

    /** Closes an open dialog at once, without an answer; one that still arrives finds nobody. */
    void closeDialog();

    /** True from the moment a dialog is made until the message after its answer has released it. */
    bool isDialogHeld() const noexcept { return dialog != nullptr; }

    static juce::String dialogAlreadyOpenText();
    static juce::String genericFailureText();

private:
    Host& host;
    FileDialog::Factory makeDialog;
    std::unique_ptr<FileDialog> dialog;
    juce::File lastFolder; // where the user last chose a file; the next dialog starts there

    void finish (int id, const juce::String& command, const juce::var& data, const juce::File& chosen);
    bool runAction (const juce::String& command, const juce::var& data, const juce::File& chosen, juce::File& written,
                    juce::String& error);
    void releaseDialogLater();

    JUCE_DECLARE_WEAK_REFERENCEABLE (FileActions)
    JUCE_DECLARE_NON_COPYABLE (FileActions)
};
} // namespace tembrel
