// The standalone program: JUCE's standalone application, with the session kept in its settings file while it runs
// (not only at quit), every failed write of it said, and a settings file that cannot be read kept aside.

#include "StandaloneWindow.h"

#include "editor/SessionAutosave.h"
#include "editor/SettingsSalvage.h"
#include "plugin/TembrelProcessor.h"

#include <iostream>

namespace
{
juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

class TembrelStandaloneApp : public juce::JUCEApplication
{
public:
    TembrelStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        // The session writes the file itself, off the message thread and with its failures said.
        options.millisecondsBeforeSaving = -1;
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        tembrel::StandaloneWindow::installSpanishTexts();

        auto* settings = appProperties.getUserSettings();
        const auto file = settings->getFile();
        juce::String damagedNotice;
        bool keepWriting = true;
        bool songSalvaged = false;
        if (!settings->isValidFile())
        {
            // Kept aside before anything is written; what it still holds is read as if it were the file.
            const auto damaged = tembrel::keepDamagedSettings (file, juce::Time::getCurrentTime());
            const auto& keys = damaged.values.getAllKeys();
            for (int i = 0; i < keys.size(); ++i)
                settings->setValue (keys[i], damaged.values[keys[i]]);
            songSalvaged = damaged.values.containsKey (tembrel::SessionAutosave::stateKey);
            if (damaged.keptAs == juce::File())
            {
                keepWriting = false;
                damagedNotice = text ("El archivo de ajustes ") + file.getFullPathName() +
                                text (" está dañado y no se pudo apartar: la sesión no se guardará mientras "
                                      "siga ahí. Muévelo o bórralo y reinicia el programa.");
            }
            else
                damagedNotice = text ("El archivo de ajustes ") + file.getFullPathName() +
                                text (" estaba dañado; se ha guardado una copia en ") +
                                damaged.keptAs.getFullPathName() + ". ";
        }

        tembrel::StandaloneWindow::Actions actions;
        actions.onClose = [this] { quitSaving (true); };
        actions.beforeReset = [this]
        {
            if (autosave != nullptr)
                autosave->pause();
        };
        actions.afterReset = [this]
        {
            if (autosave != nullptr)
                autosave->resume();
        };
        mainWindow = std::make_unique<tembrel::StandaloneWindow> (getApplicationName(), settings, std::move (actions));

        auto* processor = dynamic_cast<TembrelProcessor*> (mainWindow->getAudioProcessor());
        if (damagedNotice.isNotEmpty() && keepWriting)
        {
            // A restore raises the epoch; a song that did not come back leaves the default one.
            const bool restored = songSalvaged && processor != nullptr && processor->bridge.epoch.load() > 0;
            damagedNotice += restored ? text ("Se ha recuperado la canción que contenía.")
                                      : text ("No contenía una canción completa: se abre la canción por defecto.");
        }
        if (damagedNotice.isNotEmpty())
        {
            std::cerr << damagedNotice.toStdString() << std::endl;
            if (processor != nullptr)
                processor->edits.announce (damagedNotice);
        }

        if (keepWriting)
        {
            autosave = std::make_unique<tembrel::SessionAutosave> (
                *settings, [this] { return mainWindow != nullptr ? mainWindow->getAudioProcessor() : nullptr; });
            autosave->start();
        }

        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        if (autosave != nullptr)
            autosave->pause();
        // The window's last values (its place, the audio device's setup) go in as it closes.
        mainWindow = nullptr;
        if (autosave != nullptr && !quitWriteFailed)
        {
            if (const auto failure = autosave->writeIfNeeded(); failure.isNotEmpty())
            {
                std::cerr << failure.toStdString() << std::endl;
                setApplicationReturnValue (1);
            }
            autosave = nullptr;
        }
        // JUCE's settings object would write itself once more as it goes.
        if (auto* settings = appProperties.getUserSettings())
            settings->setNeedsToBeSaved (false);
    }

    void systemRequestedQuit() override { quitSaving (false); }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<tembrel::StandaloneWindow> mainWindow;
    std::unique_ptr<tembrel::SessionAutosave> autosave;
    bool quitting = false, quitWriteFailed = false;

    /** Writes the session, then quits. A write that fails is said on the error output and in the exit status;
        from the window's close button the user is asked first, and may go back to free the disk and try again. */
    void quitSaving (bool askOnFailure)
    {
        if (quitting)
            return;
        juce::String failure;
        if (mainWindow != nullptr && autosave != nullptr)
            failure = autosave->writeNow();
        if (failure.isEmpty())
        {
            setApplicationReturnValue (0);
            quitting = true;
            quitWhenNoDialogs();
            return;
        }

        const auto said = failure + text (" Los cambios desde el último guardado se perderán al salir.");
        std::cerr << said.toStdString() << std::endl;
        setApplicationReturnValue (1);
        quitWriteFailed = true;
        if (!askOnFailure)
        {
            quitting = true;
            quitWhenNoDialogs();
            return;
        }

        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon,
                                            text ("No se pudo guardar la sesión"), said, text ("Salir sin guardar"),
                                            text ("Volver"), mainWindow.get(),
                                            juce::ModalCallbackFunction::create (
                                                [this] (int result)
                                                {
                                                    if (result == 1)
                                                    {
                                                        quitting = true;
                                                        quitWhenNoDialogs();
                                                        return;
                                                    }
                                                    setApplicationReturnValue (0);
                                                    quitWriteFailed = false;
                                                    if (autosave != nullptr)
                                                        autosave->resume();
                                                }));
    }

    void quitWhenNoDialogs()
    {
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [this] { quitWhenNoDialogs(); });
        else
            quit();
    }
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (TembrelStandaloneApp)
