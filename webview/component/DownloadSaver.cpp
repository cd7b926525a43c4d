/*
 * Saves downloads one at a time through an asynchronous save dialog. save appends to the pending
 * queue and opens a dialog only when none is open. The dialog's callback reaches finished, which
 * takes the front download and writes it to the chosen file or warns. On a later message-loop turn
 * it drops the chooser and opens the next dialog. The chooser pointer doubles as the "a dialog is
 * open" flag, so it stays set from showNext until that deferred reset.
 */
#include "DownloadSaver.h"

#include "../../engine/FileReplace.h"

namespace tembrel::web
{

void DownloadSaver::save (const juce::String& suggestedName, const juce::MemoryBlock& data)
{
    pending.push_back ({suggestedName, data});
    // While a dialog is open the download only waits in the queue; finished will reach it.
    if (chooser == nullptr)
        showNext();
}

juce::File DownloadSaver::proposedFile (const juce::String& suggestedName)
{
    // A documents folder that does not exist would leave the dialog nowhere: the home instead.
    auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (!documents.isDirectory())
        documents = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Only the part after the last slash is kept, so "a/b/report.pdf" proposes "report.pdf"; a
    // name with nothing legal left proposes the folder itself.
    const auto name = juce::File::createLegalFileName (suggestedName.fromLastOccurrenceOf ("/", false, false));
    return name.isEmpty() ? documents : documents.getChildFile (name);
}

bool DownloadSaver::writeFile (const juce::File& target, const juce::MemoryBlock& data)
{
    return tembrel::replaceFileWithBytes (target, data.getData(), data.getSize()) == tembrel::FileReplaceResult::written;
}

void DownloadSaver::showNext()
{
    if (pending.empty())
        return;

    chooser = std::make_unique<juce::FileChooser> (juce::String::fromUTF8 (u8"Guardar archivo"),
                                                   proposedFile (pending.front().name), "*", true);
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                       juce::FileBrowserComponent::warnAboutOverwriting;
    chooser->launchAsync (flags,
                          [weak = juce::WeakReference<DownloadSaver> (this)] (const juce::FileChooser& fc)
                          {
                              // A saver destroyed while its dialog was open gets no result.
                              if (weak != nullptr)
                                  weak->finished (fc.getResult());
                          });
}

void DownloadSaver::finished (const juce::File& chosen)
{
    // The front entry is the download whose dialog just closed, since only one dialog is shown at
    // a time.
    const auto download = std::move (pending.front());
    pending.pop_front();
    // A cancelled dialog gives an empty File, so nothing is written and no warning is shown.
    if (chosen != juce::File() && !writeFile (chosen, download.data))
        juce::NativeMessageBox::showMessageBoxAsync (
            juce::MessageBoxIconType::WarningIcon, juce::String::fromUTF8 (u8"Guardar archivo"),
            juce::String::fromUTF8 (u8"No se pudo guardar el archivo ") + chosen.getFullPathName());

    // The dialog is never released inside its own callback.
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<DownloadSaver> (this)]
        {
            if (weak == nullptr)
                return;
            weak->chooser.reset();
            weak->showNext();
        });
}

} // namespace tembrel::web
