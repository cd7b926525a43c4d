#include "TembrelProcessor.h"

#include "../bridge/NativeDocumentText.h"
#include "../engine/FileReplace.h"
#include "../engine/JsonText.h"
#include "../engine/NestingLimits.h"
#include "../engine/RegularFileStream.h"
#include "../engine/XmlGuard.h"

#include <algorithm>
#include <cstring>

// The processor's XML state: the lane format, the sample paths, the parameters and, once the page has
// sent a song, the native document, which takes precedence on restore.

namespace
{
const char* const stateTag = "CadroTembrelNext62";
const char* const nativeDocumentTag = "NativeWebDocument";
constexpr int maxStateChunkBytes = 134217728;
constexpr juce::int64 maxXmlFileBytes = 67108864;

juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// The "Samples" element's paths: every child with an instrument of 0..19 sets that instrument's path (a later
// one for the same instrument wins).
tembrel::SampleStore::Paths readSamplePaths (const juce::XmlElement& xml)
{
    tembrel::SampleStore::Paths paths;
    if (auto* sampleList = xml.getChildByName ("Samples"))
        for (auto* e : sampleList->getChildIterator())
        {
            const int instrument = e->getIntAttribute ("instrument", -1);
            if (instrument >= 0 && instrument < tembrel::numInstruments)
                paths[(size_t) instrument] = e->getStringAttribute ("path");
        }
    return paths;
}

void writeLane (juce::XmlElement& parent, const tembrel::Lane& lane)
{
    auto* e = parent.createNewChildElement ("Lane");
    e->setAttribute ("uid", lane.uid);
    e->setAttribute ("enabled", lane.enabled ? 1 : 0);
    e->setAttribute ("instrument", lane.instrument);
    e->setAttribute ("length", lane.length);
    e->setAttribute ("channel", lane.channel);
    e->setAttribute ("mute", lane.mute ? 1 : 0);
    e->setAttribute ("solo", lane.solo ? 1 : 0);
    e->setAttribute ("gain", (double) lane.gain);
    e->setAttribute ("pan", (double) lane.pan);
    e->setAttribute ("mid", (double) lane.mid);
    e->setAttribute ("midHz", (double) lane.midHz);
    e->setAttribute ("attack", (double) lane.attack);
    e->setAttribute ("release", (double) lane.release);
    e->setAttribute ("makeup", (double) lane.makeup);
    e->setAttribute ("low", (double) lane.low);
    e->setAttribute ("high", (double) lane.high);
    e->setAttribute ("threshold", (double) lane.threshold);
    e->setAttribute ("ratio", (double) lane.ratio);
    e->setAttribute ("reverb", (double) lane.reverb);
    e->setAttribute ("delay", (double) lane.delay);

    for (const auto& step : lane.steps)
    {
        auto* s = e->createNewChildElement ("Step");
        s->setAttribute ("on", step.on ? 1 : 0);
        s->setAttribute ("velocity", step.velocity);
        s->setAttribute ("offset", (double) step.offset);
        s->setAttribute ("art", step.art);
    }
}

void writeLanesXml (juce::XmlElement& parent, const tembrel::Lane (&lanes)[tembrel::numLanes])
{
    for (const auto& lane : lanes)
        writeLane (parent, lane);
}

void readLanesXml (const juce::XmlElement& element, tembrel::Lane (&lanes)[tembrel::numLanes])
{
    for (auto& lane : lanes)
        lane = tembrel::Lane{};

    int k = 0;
    for (auto* e : element.getChildIterator())
    {
        if (k >= tembrel::numLanes)
            break;
        if (!e->hasTagName ("Lane"))
            continue;

        auto& lane = lanes[k];
        lane.uid = e->getIntAttribute ("uid", k + 1);
        lane.enabled = e->getBoolAttribute ("enabled", false);
        lane.instrument = e->getIntAttribute ("instrument", 0);
        lane.length = e->getIntAttribute ("length", 32);
        lane.channel = e->getIntAttribute ("channel", 10);
        lane.mute = e->getBoolAttribute ("mute", false);
        lane.solo = e->getBoolAttribute ("solo", false);
        lane.gain = (float) e->getDoubleAttribute ("gain", 0.7);
        lane.pan = (float) e->getDoubleAttribute ("pan", 0.0);
        lane.mid = (float) e->getDoubleAttribute ("mid", 0.0);
        lane.midHz = (float) e->getDoubleAttribute ("midHz", 800.0);
        lane.attack = (float) e->getDoubleAttribute ("attack", 10.0);
        lane.release = (float) e->getDoubleAttribute ("release", 120.0);
        lane.makeup = (float) e->getDoubleAttribute ("makeup", 0.0);
        lane.low = (float) e->getDoubleAttribute ("low", 0.0);
        lane.high = (float) e->getDoubleAttribute ("high", 0.0);
        lane.threshold = (float) e->getDoubleAttribute ("threshold", -12.0);
        lane.ratio = (float) e->getDoubleAttribute ("ratio", 1.0);
        lane.reverb = (float) e->getDoubleAttribute ("reverb", 0.0);
        lane.delay = (float) e->getDoubleAttribute ("delay", 0.0);

        int j = 0;
        for (auto* s : e->getChildIterator())
        {
            if (j >= tembrel::numSteps)
                break;
            if (!s->hasTagName ("Step"))
                continue;
            auto& step = lane.steps[j++];
            step.on = s->getBoolAttribute ("on", false);
            step.velocity = s->getIntAttribute ("velocity", 90);
            step.offset = (float) s->getDoubleAttribute ("offset", 0.0);
            step.art = s->getIntAttribute ("art", 0);
        }
        ++k;
    }
}
} // namespace

void TembrelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const std::lock_guard<std::recursive_mutex> state (locks.state);
    bridge.applyPendingWebProject();
    if (auto xml = createStateXml())
        copyXmlToBinary (*xml, destData);
}

void TembrelProcessor::getStateInformationAside (juce::MemoryBlock& destData)
{
    {
        const std::lock_guard<std::recursive_mutex> state (locks.state);
        bridge.applyPendingWebProject();
    }
    if (auto xml = createStateXml())
        copyXmlToBinary (*xml, destData);
}

std::unique_ptr<juce::XmlElement> TembrelProcessor::createStateXml()
{
    const juce::var nativeDocument = bridge.hasDocument() ? bridge.buildNativeDocument() : juce::var();
    // Its text, the bulk of a large state, is made before the project is locked: the page's commands need the lock.
    const auto nativeDocumentText = nativeDocument.isVoid() ? juce::String() : tembrel::toJsonText (nativeDocument);

    const std::lock_guard<std::mutex> lock (locks.project);
    const auto& p = edits.project();
    const auto paths = samples.paths();

    auto root = std::make_unique<juce::XmlElement> (stateTag);
    root->setAttribute ("version", 1);
    root->setAttribute ("bpm", p.bpm);
    root->setAttribute ("theme", p.theme);
    root->setAttribute ("scene", p.scene);
    root->setAttribute ("snap", p.snap ? 1 : 0);
    root->setAttribute ("hostSync", p.hostSync ? 1 : 0);

    writeLanesXml (*root->createNewChildElement ("Lanes"), p.lanes);

    for (const auto& slot : p.sceneSlots)
    {
        auto* scene = root->createNewChildElement ("Scene");
        scene->setAttribute ("used", slot.used ? 1 : 0);
        writeLanesXml (*scene, slot.lanes);
    }

    auto* sampleList = root->createNewChildElement ("Samples");
    for (int i = 0; i < tembrel::numInstruments; ++i)
    {
        auto* sample = sampleList->createNewChildElement ("Sample");
        sample->setAttribute ("instrument", i);
        sample->setAttribute ("path", paths[(size_t) i]);
    }

    if (auto parameterXml = parameters.copyState().createXml())
        root->addChildElement (parameterXml.release());

    if (!bridge.storedDocument().isVoid() && !nativeDocument.isVoid())
        root->createNewChildElement (nativeDocumentTag)->addTextElement (nativeDocumentText);

    return root;
}

void TembrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    juce::String error;
    restoreStateChunk (data, sizeInBytes, error);
}

bool TembrelProcessor::restoreStateChunk (const void* data, int sizeInBytes, juce::String& error)
{
    return restoreChunk (data, sizeInBytes, nullptr, error);
}

bool TembrelProcessor::restoreStateChunkInPlace (void* data, int sizeInBytes, juce::String& error)
{
    return restoreChunk (data, sizeInBytes, static_cast<char*> (data), error);
}

bool TembrelProcessor::restoreChunk (const void* data, int sizeInBytes, char* writable, juce::String& error)
{
    // A chunk that is empty, too large or holds no XML is ignored: the status line keeps its text.
    error = text ("Estado inválido");
    if (sizeInBytes < 1 || sizeInBytes > maxStateChunkBytes)
        return false;

    // The chunk is "VC2!", a 32-bit length and the XML text (JUCE's copyXmlToBinary). Its text is read
    // here rather than by getXmlFromBinary, so that it is checked before JUCE's parser sees any of it.
    const auto* bytes = static_cast<const char*> (data);
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return false;
    const auto declared = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declared <= 0)
        return false;

    // The native document, most of a large chunk, is read apart from the rest of the XML: JUCE's parser
    // would hold its text three times over (the whole text, the text it collects and the text node).
    // The NUL after the text, where the chunk holds one, lets the text be checked in place.
    auto textSize = (size_t) juce::jmin (sizeInBytes - 8, declared);
    if (declared < sizeInBytes - 8 && bytes[8 + declared] == 0)
        ++textSize;
    juce::String xmlText;
    tembrel::XmlTextSpan documentSpan;
    if (!tembrel::vouchedXmlTextApart (bytes + 8, textSize, nativeDocumentTag, xmlText, documentSpan))
    {
        edits.setStatus (error = text ("XML inválido"));
        return false;
    }

    // The document's characters: in the chunk itself when it may be changed, else in a copy.
    juce::MemoryBlock documentText;
    char* documentCharacters = nullptr;
    size_t documentLength = 0;
    const bool readApart = documentSpan.found;
    if (readApart)
    {
        const auto spanSize = documentSpan.end - documentSpan.start;
        if (writable != nullptr)
        {
            documentCharacters = writable + 8 + documentSpan.start;
            documentSpan.found =
                tembrel::readXmlTextBlockInPlace (writable + 8 + documentSpan.start, spanSize, documentLength);
        }
        else
        {
            documentSpan.found = tembrel::readXmlTextBlock (bytes + 8 + documentSpan.start, spanSize, documentText);
            documentCharacters = static_cast<char*> (documentText.getData());
            documentLength = documentText.getSize();
        }
    }
    if (readApart && !documentSpan.found)
        // Not one block of text: JUCE's parser reads the document's element as it is.
        tembrel::vouchedXmlText (bytes + 8, textSize, xmlText);

    auto xml = juce::parseXML (xmlText);
    xmlText = {};
    if (xml == nullptr)
        return false;

    error.clear();
    bool restored = false;
    if (documentSpan.found)
    {
        // The samples' files leave the text as bytes, and the text goes as it is read.
        juce::var document;
        const bool parsed = tembrel::parseNativeDocumentText (documentCharacters, documentLength, document, error);
        documentText.reset();
        restored = parsed && restoreNativeDocument (*xml, document, error);
    }
    else
        restored = restoreFromXml (*xml, error);

    if (!restored)
    {
        edits.setStatus (error);
        return false;
    }
    return true;
}

void TembrelProcessor::replaceParameterState (const juce::XmlElement& xml)
{
    // Saved values are brought into their parameter's range before the parameters see them: a value of
    // "nan" or "inf" would otherwise pass straight into the output gain, and the range maps only values
    // inside it. A value that is not a finite number takes the default; one outside the range, the
    // nearest end (where the range would have put it).
    juce::XmlElement inRange (xml);
    for (auto* child : inRange.getChildIterator())
        if (auto* ranged = parameters.getParameter (child->getStringAttribute ("id"));
            ranged != nullptr && child->hasAttribute ("value"))
        {
            const auto& range = ranged->getNormalisableRange();
            const auto value = child->getDoubleAttribute ("value");
            if (!std::isfinite (value))
                child->setAttribute ("value", ranged->convertFrom0to1 (ranged->getDefaultValue()));
            else if (value < range.start || value > range.end)
                child->setAttribute ("value", juce::jlimit ((double) range.start, (double) range.end, value));
        }
    parameters.replaceState (juce::ValueTree::fromXml (inRange));
}

bool TembrelProcessor::restoreFromXml (const juce::XmlElement& xml, juce::String& error)
{
    const std::lock_guard<std::recursive_mutex> state (locks.state);

    if (auto* nativeElement = xml.getChildByName (nativeDocumentTag))
    {
        juce::var document;
        return tembrel::parseJsonLimited (nativeElement->getAllSubText(), document, error) &&
               restoreNativeDocument (xml, document, error);
    }

    auto* lanesElement = xml.getChildByName ("Lanes");
    if (!xml.hasTagName (stateTag) || xml.getIntAttribute ("version", 0) != 1 || lanesElement == nullptr)
    {
        error = text ("No es un proyecto Cadro Tembrel Next 62 compatible");
        return false;
    }

    auto restored = std::make_unique<tembrel::Project>();
    restored->bpm = xml.getDoubleAttribute ("bpm", 108.0);
    restored->theme = xml.getIntAttribute ("theme", 0);
    restored->scene = xml.getIntAttribute ("scene", 0);
    restored->snap = xml.getBoolAttribute ("snap", true);
    restored->hostSync = xml.getBoolAttribute ("hostSync", true);
    readLanesXml (*lanesElement, restored->lanes);

    int slot = 0;
    for (auto* e : xml.getChildIterator())
    {
        if (slot >= tembrel::numSceneSlots)
            break;
        if (!e->hasTagName ("Scene"))
            continue;
        restored->sceneSlots[slot].used = e->getBoolAttribute ("used", false);
        readLanesXml (*e, restored->sceneSlots[slot].lanes);
        ++slot;
    }
    tembrel::clampProject (*restored);

    {
        const std::lock_guard<std::mutex> lock (locks.project);
        auto& edited = edits.project();
        restored->revision = edited.revision + 1;
        restored->restartCounter = edited.restartCounter + 1;
        edited = *restored;

        bridge.forgetDocuments();
        engine.trimGain.store (1.0f);
        edits.clearUndo();

        samples.setPaths (readSamplePaths (xml));

        edits.publish();
    }

    if (auto* parameterXml = xml.getChildByName ("Parameters"))
        replaceParameterState (*parameterXml);

    triggerAsyncUpdate();
    bridge.epoch.fetch_add (1);
    return true;
}

bool TembrelProcessor::restoreNativeDocument (const juce::XmlElement& xml, const juce::var& document,
                                              juce::String& error)
{
    const std::lock_guard<std::recursive_mutex> state (locks.state);
    if (!bridge.loadNativeDocument (document, error))
        return false;
    if (auto* parameterXml = xml.getChildByName ("Parameters"))
        replaceParameterState (*parameterXml);

    // The document carries no instrument's sample file; the state names them beside it, and they play as before
    // it was saved (the same reload as after a lane-format restore).
    const auto paths = readSamplePaths (xml);
    if (std::any_of (paths.begin(), paths.end(), [] (const juce::String& path) { return path.isNotEmpty(); }))
    {
        samples.setPaths (paths);
        triggerAsyncUpdate();
    }
    return true;
}

void TembrelProcessor::handleAsyncUpdate()
{
    const auto problems = samples.reloadInstrumentSamples();
    edits.setStatus (problems.isNotEmpty() ? text ("Muestras pendientes (se usa síntesis): ") + problems
                                           : text ("Proyecto restaurado"));
}

bool TembrelProcessor::saveXmlFile (const juce::File& file)
{
    auto xml = createStateXml();
    if (xml == nullptr)
        return false;
    const auto textForm = xml->toString();
    const auto* utf8 = textForm.toRawUTF8();
    return tembrel::replaceFileWithBytes (file, utf8, std::strlen (utf8)) == tembrel::FileReplaceResult::written;
}

bool TembrelProcessor::loadXmlFile (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock bytes;
    switch (tembrel::readRegularFile (file, maxXmlFileBytes, bytes))
    {
        case tembrel::FileReadResult::tooLarge:
            error = text ("Proyecto demasiado grande");
            return false;
        case tembrel::FileReadResult::notReadable:
            error = text ("XML inválido");
            return false;
        case tembrel::FileReadResult::read:
            break;
    }

    juce::String xmlText;
    std::unique_ptr<juce::XmlElement> xml;
    bytes.append ("", 1); // a NUL after the text: the guard checks it in place
    if (tembrel::vouchedXmlText (bytes.getData(), bytes.getSize(), xmlText))
        xml = juce::parseXML (xmlText);
    if (xml == nullptr)
    {
        error = text ("XML inválido");
        return false;
    }
    return restoreFromXml (*xml, error);
}
