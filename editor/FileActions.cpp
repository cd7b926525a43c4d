#include "FileActions.h"

#include "engine/FileReplace.h"

namespace tembrel
{
namespace
{
    const juce::String dialogTitle{"Cadro Tembrel 6.2"};
    const juce::String defaultBaseName{"CadroTembrel"};

    /** What a verb's dialog shows and what the verb does to the chosen name. */
    struct VerbFiles
    {
        const char* patterns;
        const char* extension; // forced on the file written; empty: the chosen name stays
    };

    VerbFiles filesFor (const juce::String& command)
    {
        if (command == "save")
            return {"*.json;*.ctmb", ".json"};
        if (command == "exportMidi")
            return {"*.mid", ".mid"};
        if (command == "exportWav")
            return {"*.wav", ".wav"};
        if (command == "download")
            return {"*", ""};
        return {"*.json;*.ctmb", ""};
    }

    // The name offered in a folder; a name of dots alone would climb out of it.
    juce::File proposedFile (const juce::File& folder, const juce::String& name)
    {
        const auto legal = juce::File::createLegalFileName (name);
        return legal.containsOnly (".") ? folder : folder.getChildFile (legal);
    }

    // A dialog without a start starts in the program's working folder, which means nothing to the user. A folder
    // alone is no start either: the desktop dialogs take its last component for the name they propose.
    juce::File initialFileFor (const juce::String& command, const juce::var& data, const juce::File& lastFolder,
                               const juce::String& songName)
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        if (command == "download")
        {
            auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
            if (lastFolder.isDirectory())
                folder = lastFolder;
            else if (!folder.isDirectory())
                folder = home;

            return proposedFile (folder, data.getProperty ("name", defaultBaseName + ".json").toString());
        }

        const auto folder = lastFolder.isDirectory() ? lastFolder : home;
        const juce::String extension = filesFor (command).extension;
        if (extension.isEmpty())
            return folder;

        auto base = juce::File::createLegalFileName (songName.trim());
        if (base.containsOnly ("."))
            base = defaultBaseName;
        return proposedFile (folder, base + extension);
    }

    juce::String existingFileText (const juce::File& file)
    {
        return juce::String::fromUTF8 (u8"El archivo «") + file.getFileName() +
               juce::String::fromUTF8 (u8"» ya existe y no se ha sobrescrito; elige ese nombre en el diálogo "
                                       u8"para reemplazarlo.");
    }

    juce::var finishedValue (const juce::String& command, const juce::var& hello, const juce::File& file,
                             const juce::String& leftOut)
    {
        auto* value = new juce::DynamicObject();
        value->setProperty ("project", command == "open" ? hello.getProperty ("project", {}) : juce::var());
        value->setProperty ("epoch", hello.getProperty ("epoch", 0));
        value->setProperty ("file", file.getFileName());
        if (leftOut.isNotEmpty())
            value->setProperty ("leftOut", leftOut);
        return juce::var (value);
    }

    // The file writers' own reason follows the generic sentence.
    juce::String writeFailureText (const juce::String& why)
    {
        return why.isEmpty() ? FileActions::genericFailureText() : FileActions::genericFailureText() + ": " + why;
    }

    juce::var cancelledValue()
    {
        auto* value = new juce::DynamicObject();
        value->setProperty ("cancelled", true);
        return juce::var (value);
    }
} // namespace

FileActions::FileActions (Host& hostToUse, FileDialog::Factory factory)
    : host (hostToUse), makeDialog (std::move (factory))
{
}

FileActions::~FileActions() { closeDialog(); }

void FileActions::closeDialog()
{
    // A dialog that answers while it is being closed finds no owner.
    masterReference.clear();
    dialog.reset();
}

juce::String FileActions::dialogAlreadyOpenText()
{
    return juce::String::fromUTF8 (u8"Ya hay un diálogo de archivo abierto");
}

juce::String FileActions::genericFailureText()
{
    return juce::String::fromUTF8 (u8"No se pudo completar la operación");
}

void FileActions::fileAction (int id, const juce::String& command, const juce::var& data)
{
    if (dialog != nullptr)
    {
        // The open dialog may have gone behind another window: it comes back to the front.
        dialog->raise();
        host.sendReply (id, false, dialogAlreadyOpenText());
        return;
    }

    dialog = makeDialog (
        {dialogTitle, initialFileFor (command, data, lastFolder, host.songName()), filesFor (command).patterns});

    juce::WeakReference<FileActions> owner (this);

    try
    {
        // Said before the launch: a dialog may answer inside it.
        host.fileDialogChanged (id, true);
        dialog->launch (command == "open" ? openFlags : saveFlags,
                        [owner, id, command, data] (const juce::File& chosen)
                        {
                            if (auto* actions = owner.get())
                                actions->finish (id, command, data, chosen);
                        });
    }
    catch (...)
    {
        // A dialog that never opened must not block every later one.
        dialog.reset();
        throw;
    }
}

void FileActions::finish (int id, const juce::String& command, const juce::var& data, const juce::File& chosen)
{
    try
    {
        host.fileDialogChanged (id, false);

        if (chosen == juce::File())
        {
            host.sendReply (id, true, cancelledValue());
        }
        else
        {
            lastFolder = chosen.getParentDirectory();
            juce::File written;
            juce::String error;
            const auto ok = runAction (command, data, chosen, written, error);
            const auto hello = host.hello();

            if (ok)
                host.sendReply (id, true,
                                finishedValue (command, hello, written,
                                               command == "save" ? host.leftOutOfProjectFile() : juce::String()));
            else
                host.sendReply (id, false, error.isNotEmpty() ? error : genericFailureText());
        }
    }
    catch (const std::exception& failure)
    {
        try
        {
            host.sendReply (id, false, juce::String::fromUTF8 (failure.what()));
        }
        catch (const std::exception&)
        {
            // Nothing left to tell the page with; its own time-out ends the wait.
        }
    }

    releaseDialogLater();
}

bool FileActions::runAction (const juce::String& command, const juce::var& data, const juce::File& chosen,
                             juce::File& written, juce::String& error)
{
    // The dialog confirmed only the name it showed: a forced extension must not overwrite another file.
    const auto withForcedExtension = [&]
    {
        written = chosen.withFileExtension (filesFor (command).extension);

        if (written != chosen && written.exists())
        {
            error = existingFileText (written);
            return false;
        }

        return true;
    };

    // A write that fails says why after the generic sentence.
    const auto writeFailed = [&error] (const juce::String& why)
    {
        error = writeFailureText (why);
        return false;
    };
    juce::String why;

    if (command == "save")
        return withForcedExtension() && (host.saveDocumentToFile (written, why) || writeFailed (why));

    if (command == "open")
    {
        written = chosen;
        return host.loadProjectFromFile (written, error);
    }

    if (command == "exportMidi")
        return withForcedExtension() && (host.writeMidiFile (written, why) || writeFailed (why));

    if (command == "exportWav")
        return withForcedExtension() && host.renderWavFile (written, error);

    if (command == "download")
    {
        written = chosen;
        juce::MemoryOutputStream decoded (256);

        if (!juce::Base64::convertFromBase64 (decoded, data.getProperty ("base64", {}).toString()))
            return false;

        return replaceFileWithBytes (written, decoded.getData(), decoded.getDataSize(), &why) ==
                   FileReplaceResult::written ||
               writeFailed (why);
    }

    return false;
}

void FileActions::releaseDialogLater()
{
    juce::WeakReference<FileActions> owner (this);
    juce::MessageManager::callAsync (
        [owner]
        {
            if (auto* actions = owner.get())
                actions->dialog.reset();
        });
}
} // namespace tembrel
