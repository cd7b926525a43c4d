#include "TembrelProcessor.h"

#include "../engine/Exports.h"
#include "../engine/NestingLimits.h"
#include "../engine/RegularFileStream.h"
#include "../engine/XmlGuard.h"

// What the editor and the hosts ask of the plug-in: files in and out, and the page's verbs.

namespace
{
constexpr juce::int64 maxProjectFileBytes = 100663296;

juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

bool TembrelProcessor::writeMidiFile (const juce::File& file)
{
    const auto project = edits.snapshot();
    return tembrel::writeMidiFile (*project, engine.exportTempo (*project), file);
}

bool TembrelProcessor::renderWavFile (const juce::File& file, juce::String& error)
{
    const auto project = edits.snapshot();
    tembrel::WavExportSettings settings;
    settings.bpm = engine.exportTempo (*project);
    settings.gain = parameters.getRawParameterValue ("master")->load() * engine.trimGain.load();
    settings.bypass = parameters.getRawParameterValue ("dry")->load() > 0.5f;
    for (size_t i = 0; i < (size_t) tembrel::numInstruments; ++i)
        settings.samples[i] = samples.instrumentSamples()[i].load (std::memory_order_acquire);
    return tembrel::renderWavFile (*project, settings, file, error);
}

bool TembrelProcessor::saveDocumentToFile (const juce::File& file) { return bridge.saveDocumentToFile (file); }

bool TembrelProcessor::loadProjectFromFile (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock bytes;
    switch (tembrel::readRegularFile (file, maxProjectFileBytes, bytes))
    {
        case tembrel::FileReadResult::tooLarge: error = text ("Proyecto demasiado grande"); return false;
        case tembrel::FileReadResult::notReadable: return false;
        case tembrel::FileReadResult::read: break;
    }

    const auto content = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    bool loaded;
    if (content.trimStart().startsWithChar ('<'))
    {
        juce::String xmlText;
        if (! tembrel::vouchedXmlText (bytes.getData(), bytes.getSize(), xmlText))
        {
            error = text ("XML inválido");
            return false;
        }
        auto xml = juce::parseXML (xmlText);
        if (xml == nullptr)
            return false;
        loaded = restoreFromXml (*xml, error);
    }
    else
    {
        juce::var document;
        if (! tembrel::parseJsonLimited (content, document, error))
            return false;
        loaded = bridge.loadNativeDocument (document, error);
    }

    if (! loaded)
        return false;

    engine.internalPlaying.exchange (false);
    engine.holdUntilStop.exchange (true);
    engine.restartRequested.exchange (true);
    return true;
}

bool TembrelProcessor::loadSample (int instrument, const juce::File& file, juce::String& error)
{
    if (! samples.loadInstrumentSample (instrument, file, error))
        return false;
    edits.setStatus (text (u8"Muestra cargada: ") + file.getFileName());
    return true;
}

juce::var TembrelProcessor::nativeCommand (const juce::String& command, const juce::var& data, int64_t requestEpoch)
{
    return bridge.nativeCommand (command, data, requestEpoch);
}

void TembrelProcessor::applyPendingWebProject() { bridge.applyPendingWebProject(); }

bool TembrelProcessor::applyWebProject (const juce::var& document, juce::String& error, bool keepQueue)
{
    return bridge.applyWebProject (document, error, keepQueue);
}

void TembrelProcessor::editProject (const std::function<void (tembrel::Project&)>& mutation) { edits.edit (mutation); }

juce::String TembrelProcessor::statusText() { return edits.statusText(); }
