#include "TembrelProcessor.h"

#include "../engine/Exports.h"
#include "../engine/NestingLimits.h"
#include "../engine/RegularFileStream.h"
#include "../engine/XmlGuard.h"

#include <cstring>

// What the editor and the hosts ask of the plug-in: files in and out, and the page's verbs.

namespace
{
constexpr juce::int64 maxProjectFileBytes = 100663296;

juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

/** Where a project file's text lies in its bytes when it is UTF-8: after a byte-order mark, if any. False
    for UTF-16 text (a byte-order mark of its own), which juce::String reads. */
bool utf8Text (const juce::MemoryBlock& bytes, const char*& data, size_t& size)
{
    data = static_cast<const char*> (bytes.getData());
    size = bytes.getSize();
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data) ||
                      juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data)))
        return false;
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }
    return true;
}

/** Whether a project file's text, after leading white space, starts with "<" (an XML state). Looked up in
    the bytes, so that a large XML file is turned into text only once, by the XML guard. */
bool startsWithMarkup (const juce::MemoryBlock& bytes)
{
    const char* data = nullptr;
    size_t size = 0;
    if (!utf8Text (bytes, data, size))
        return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize())
            .trimStart()
            .startsWithChar ('<');

    while (size > 0 && juce::CharacterFunctions::isWhitespace (*data))
    {
        ++data;
        --size;
    }
    return size > 0 && *data == '<';
}

/** Reads a JSON project file. Valid UTF-8 is read where it lies, up to a NUL byte as juce::String reads it:
    making a juce::String of a project's text copied tens of megabytes once more. Any other text is read as
    juce::String reads text files. */
bool parseProjectJson (const juce::MemoryBlock& bytes, juce::var& document, juce::String& error)
{
    const char* data = nullptr;
    size_t size = 0;
    if (bytes.getSize() >= 2 && utf8Text (bytes, data, size))
    {
        const auto length = ::strnlen (data, size);
        if (juce::CharPointer_UTF8::isValidString (data, (int) length))
            return tembrel::parseJsonLimited (data, length, document, error);
    }
    const auto content = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    return tembrel::parseJsonLimited (content, document, error);
}
} // namespace

bool TembrelProcessor::writeMidiFile (const juce::File& file, juce::String* why)
{
    const auto project = edits.snapshot();
    return tembrel::writeMidiFile (*project, engine.exportTempo (*project), file, why);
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

bool TembrelProcessor::saveDocumentToFile (const juce::File& file, juce::String* why)
{
    return bridge.saveDocumentToFile (file, why);
}

bool TembrelProcessor::loadProjectFromFile (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock bytes;
    switch (tembrel::readRegularFile (file, maxProjectFileBytes, bytes))
    {
        case tembrel::FileReadResult::tooLarge: error = text ("Proyecto demasiado grande"); return false;
        case tembrel::FileReadResult::notReadable: return false;
        case tembrel::FileReadResult::read: break;
    }

    bool loaded;
    if (startsWithMarkup (bytes))
    {
        juce::String xmlText;
        bytes.append ("", 1); // a NUL after the text: the guard checks it in place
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
        if (! parseProjectJson (bytes, document, error))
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

juce::String TembrelProcessor::leftOutOfProjectFile()
{
    const auto paths = samples.paths();
    juce::StringArray names;
    for (size_t i = 0; i < paths.size(); ++i)
        if (paths[i].isNotEmpty() && samples.instrumentSamples()[i].load (std::memory_order_acquire) != nullptr)
            names.addIfNotAlreadyThere (paths[i].fromLastOccurrenceOf ("/", false, false));
    if (names.isEmpty())
        return {};
    return text (u8"El proyecto no incluye los sonidos de instrumento tomados de archivos (al abrirlo sonarán "
                 u8"sintetizados): ") +
           names.joinIntoString (", ");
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
