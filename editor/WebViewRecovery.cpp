/*
 * Builds the editor's message text for a web view that cannot start or has ended, and spaces out
 * the view's automatic restarts. The first few starts in a row wait 250 ms, and later ones wait
 * longer. causeText writes one sentence per failure cause and fills in the helper program's name
 * and the failure's detail number. The short texts follow that sentence while a new view starts or
 * waits, or label the button that starts one at once.
 */
#include "WebViewRecovery.h"

namespace tembrel::webViewRecovery
{
int delayMs (int startsInARow)
{
    // Negative counts also land here and get the short wait.
    if (startsInARow < quickStarts)
        return 250;
    // Worked through with quickStarts at 3: a count of 3 gives 0 doublings and 2000 ms, 4 gives
    // 4000, 7 gives 32000, and 8 gives 64000, which is capped to 60000. Capping the doublings at 5
    // stops the shift from growing with very large counts.
    const auto doublings = juce::jmin (startsInARow - quickStarts, 5);
    return juce::jmin (2000 << doublings, 60000);
}

juce::String causeText (const tembrel::web::WebViewFailure& failure)
{
    using Cause = tembrel::web::WebViewFailure::Cause;
    // The texts hold accented characters, so they are read as UTF-8 rather than passed as plain
    // char strings.
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };
    const juce::String helper = "tembrel-webview-helper";

    switch (failure.cause)
    {
        case Cause::noDisplay:
            return utf8 (u8"No se puede iniciar la interfaz original: no hay pantalla (DISPLAY).");
        case Cause::helperMissing:
            return utf8 (u8"No se puede iniciar la interfaz original: falta ") + helper +
                   utf8 (u8" junto al programa.");
        case Cause::helperNotStarted:
            return utf8 (u8"No se puede iniciar la interfaz original: ") + helper +
                   utf8 (u8" no se puede ejecutar (error ") + juce::String (failure.detail) + ").";
        case Cause::librariesMissing:
            return utf8 (u8"No se puede iniciar la interfaz original. En Linux instala WebKitGTK (paquete "
                         u8"libwebkit2gtk-4.1-0) y comprueba que tembrel-webview-helper está junto al programa.");
        case Cause::helperCrashed:
        {
            // When the signal has no name, the sentence ends at the number.
            const auto name = failure.signalName();
            return utf8 (u8"La interfaz se ha cerrado: ") + helper + utf8 (u8" ha terminado por la señal ") +
                   juce::String (failure.detail) + (name.isNotEmpty() ? " (" + name + ")." : juce::String ("."));
        }
        case Cause::helperExited:
            return utf8 (u8"La interfaz se ha cerrado: ") + helper + utf8 (u8" ha salido con el código ") +
                   juce::String (failure.detail) + ".";
        case Cause::webProcessEnded:
            return utf8 (u8"La interfaz se ha cerrado: el proceso de WebKitGTK ha terminado.");
        case Cause::channelLost:
            return utf8 (u8"La interfaz se ha cerrado: se ha cortado la conexión con ") + helper + ".";
    }
    // A cause value outside the listed enumerators yields an empty string.
    return {};
}

juce::String reopeningText() { return juce::String::fromUTF8 (u8"Volviendo a abrirla…"); }

// The seconds are shown exactly as given, with no rounding.
juce::String waitingText (int seconds) { return "Nuevo intento en " + juce::String (seconds) + " s."; }

juce::String retryNowText() { return "Reintentar ahora"; }
} // namespace tembrel::webViewRecovery
