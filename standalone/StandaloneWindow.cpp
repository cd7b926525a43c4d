/*
 * Wraps JUCE's standalone window so its Options menu, its reset and its close button work in
 * Spanish and through the owner's Actions. The constructor finds JUCE's menu button among the
 * window's children and relabels it, and resized keeps that button in the title bar. A click opens
 * a popup whose choices go either to the plugin holder or to a reset that asks first. The close
 * button and the reset only call the Actions the owner passed in, so the owner decides what
 * happens around them. installSpanishTexts is static and replaces JUCE's current localisation
 * mappings, which JUCE's own dialogs read.
 */
#include "StandaloneWindow.h"

namespace
{
juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// The ids start at 1 because an async popup reports 0 when it is dismissed without a choice; that
// 0 falls to the switch's default and does nothing.
enum MenuItem
{
    audioSettings = 1,
    saveState,
    loadState,
    resetState
};
} // namespace

tembrel::StandaloneWindow::StandaloneWindow (const juce::String& title, juce::PropertySet* settings, Actions toRun)
    : juce::StandaloneFilterWindow (
          title, juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
          settings, false),
      actions (std::move (toRun))
{
    // JUCE's window keeps its menu button to itself: it is its one text button in the title bar.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            optionsButton = button;
    // If no text button was found, the label stays as JUCE set it, and resized leaves the button's
    // place alone.
    if (optionsButton != nullptr)
        optionsButton->setButtonText ("Opciones");
    // The base constructor has already laid the window out before optionsButton was found, so this
    // call moves the relabelled button now rather than at the next resize.
    resized();
}

void tembrel::StandaloneWindow::closeButtonPressed()
{
    // JUCE's own close handling is not called here, so with no onClose set the window simply stays
    // open.
    if (actions.onClose)
        actions.onClose();
}

void tembrel::StandaloneWindow::resized()
{
    juce::StandaloneFilterWindow::resized();
    // Height is the title bar less 8, clamped at 0 so that a bar under 8 px cannot give a negative
    // size; with a 30 px bar the button is 22 px tall at y 6.
    if (optionsButton != nullptr)
        optionsButton->setBounds (8, 6, 76, juce::jmax (0, getTitleBarHeight() - 8));
}

void tembrel::StandaloneWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem (audioSettings, text ("Ajustes de audio y MIDI..."));
    menu.addSeparator();
    menu.addItem (saveState, text ("Guardar el estado actual..."));
    menu.addItem (loadState, text ("Cargar un estado guardado..."));
    menu.addSeparator();
    menu.addItem (resetState, text ("Restablecer el estado por defecto..."));

    // The menu answers later, and by then the window may have been deleted; the SafePointer reads
    // as null in that case, and the callback returns without acting.
    juce::Component::SafePointer<StandaloneWindow> window (this);
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [window] (int result)
                        {
                            if (window == nullptr)
                                return;
                            switch (result)
                            {
                                case audioSettings:
                                    window->pluginHolder->showAudioSettingsDialog();
                                    break;
                                case saveState:
                                    window->pluginHolder->askUserToSaveState();
                                    break;
                                case loadState:
                                    window->pluginHolder->askUserToLoadState();
                                    break;
                                case resetState:
                                    window->askToReset();
                                    break;
                                default:
                                    break;
                            }
                        });
}

void tembrel::StandaloneWindow::askToReset()
{
    juce::Component::SafePointer<StandaloneWindow> window (this);
    juce::AlertWindow::showOkCancelBox (
        juce::MessageBoxIconType::QuestionIcon, text ("¿Restablecer el estado por defecto?"),
        text ("Se borrará la canción actual, también de la sesión guardada, y se abrirá la canción por defecto. "
              "Esta acción no se puede deshacer."),
        text ("Restablecer"), text ("Cancelar"), this,
        juce::ModalCallbackFunction::create (
            [window] (int result)
            {
                // Result 1 is the first button ("Restablecer"); Cancel and a dismissed box both
                // skip the reset.
                if (window == nullptr || result != 1)
                    return;
                if (window->actions.beforeReset)
                    window->actions.beforeReset();
                // beforeReset runs first so whatever reads the processor stops before
                // resetToDefaultState replaces it, and afterReset lets it start again on the new
                // one.
                window->resetToDefaultState();
                if (window->actions.afterReset)
                    window->actions.afterReset();
            }));
}

void tembrel::StandaloneWindow::installSpanishTexts()
{
    // JUCE's own dialogs (audio settings, state files) read their texts through TRANS.
    static constexpr const char* pairs[][2] = {
        {"Audio/MIDI Settings", "Ajustes de audio y MIDI"},
        {"Save current state", "Guardar el estado actual"},
        {"Load a saved state", "Cargar un estado guardado"},
        {"Error whilst saving", "Error al guardar"},
        {"Couldn't write to the specified file!", "No se pudo escribir en el archivo elegido."},
        {"Error whilst loading", "Error al cargar"},
        {"Couldn't read from the specified file!", "No se pudo leer el archivo elegido."},
        {"Audio device type:", "Tipo de dispositivo de audio:"},
        {"Device:", "Dispositivo:"},
        {"Output:", "Salida:"},
        {"Input:", "Entrada:"},
        {"Active output channels:", "Canales de salida activos:"},
        {"Active input channels:", "Canales de entrada activos:"},
        {"Sample rate:", "Frecuencia de muestreo:"},
        {"Audio buffer size:", "Tamaño del búfer de audio:"},
        {"Active MIDI inputs:", "Entradas MIDI activas:"},
        {"MIDI Output:", "Salida MIDI:"},
        {"No MIDI inputs available", "No hay entradas MIDI disponibles"},
        {"Test", "Probar"},
        {"Plays a test tone", "Reproduce un tono de prueba"},
        {"Control Panel", "Panel de control"},
        {"Reset Device", "Reiniciar dispositivo"},
        {"Show advanced settings...", "Mostrar ajustes avanzados..."},
        {"Error when trying to open audio device!", "¡Error al abrir el dispositivo de audio!"},
        {"(no audio output channels found)", "(no se encontraron canales de salida de audio)"},
        {"(no audio input channels found)", "(no se encontraron canales de entrada de audio)"},
        {"none", "ninguno"},
    };
    // Each pair becomes one line of the form "original" = "translation" under a language header,
    // which is the text layout LocalisedStrings parses.
    juce::String mappings ("language: Español\n");
    for (const auto& pair : pairs)
        mappings << juce::String (pair[0]).quoted() << " = " << text (pair[1]).quoted() << "\n";
    // The false means keys are matched with their case, and JUCE takes ownership of the new
    // mappings object. They must be installed before a dialog is built, because its texts are read
    // at that point.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (mappings, false));
}
