#include "WebBridge.h"

#include "../engine/JsonText.h"
#include "WebDocumentReading.h"
#include "engine/FileReplace.h"

#include <cstring>
#include <set>

// The native document: the page's song together with the samples it needs, as saved in project files and
// in the host state. Loading checks everything in a staging session of its own and installs in one step.

namespace
{
constexpr int maxSampleRecords = 4096;

juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

/** Every non-empty "sampleBankId" of the document's lanes and of its scenes' stamped lanes. */
std::set<juce::String> referencedAssetIds (const juce::var& webProject)
{
    std::set<juce::String> ids;
    auto addLanes = [&ids] (const juce::var& lanes)
    {
        if (auto* array = lanes.getArray())
            for (const auto& lane : *array)
                if (auto id = tembrel::getText (lane, "sampleBankId"); id.isNotEmpty())
                    ids.insert (id);
    };

    addLanes (webProject["lanes"]);
    if (auto* scenes = webProject["scenes"].getArray())
        for (const auto& scene : *scenes)
            addLanes (scene["stamp"]["lanes"]);
    return ids;
}

juce::var sampleRecord (const SampleBankEntry& entry)
{
    auto* record = new juce::DynamicObject();
    record->setProperty ("assetId", entry.assetId);
    record->setProperty ("name", entry.name);
    record->setProperty ("base64", entry.file.text());
    record->setProperty ("targetInst", entry.targetInst);
    record->setProperty ("listed", entry.listed);
    return juce::var (record);
}
/** A session of its own where a document is checked and decoded before it replaces the live one. Several
    hundred kilobytes: always on the heap. */
struct Staging
{
    explicit Staging (bool standalone)
        : engine (edits, samples.instrumentSamples(), master, dry, standalone),
          bridge (locks, edits, samples, engine, standalone)
    {
    }

    tembrel::SessionLocks locks;
    tembrel::ProjectEdits edits{locks.project};
    tembrel::SampleStore samples{locks.sample};
    std::atomic<float> master{0.0f}, dry{0.0f};
    tembrel::AudioEngine engine;
    tembrel::WebBridge bridge;
};
} // namespace

juce::var tembrel::WebBridge::buildNativeDocument()
{
    // The song and the bank's entries are taken together under the lock (an entry's file is shared, not copied);
    // their base64 texts, the bulk of a large document, are written after it, so the page's commands do not wait.
    std::vector<SampleBankEntry> entries;
    juce::var project;
    {
        const std::lock_guard<std::mutex> lock (locks.project);
        const auto referenced =
            storedWebProject.isVoid() ? std::set<juce::String>() : referencedAssetIds (storedWebProject);
        for (const auto& entry : sampleBank)
            if (entry.listed || referenced.count (entry.assetId) > 0)
                entries.push_back (entry);
        project = projectToWeb();
    }

    juce::Array<juce::var> records;
    for (const auto& entry : entries)
        records.add (sampleRecord (entry));

    auto* document = new juce::DynamicObject();
    document->setProperty ("format", "CadroTembrelNative");
    document->setProperty ("version", 2);
    document->setProperty ("project", project);
    document->setProperty ("samples", records);
    return juce::var (document);
}

bool tembrel::WebBridge::loadNativeDocument (const juce::var& document, juce::String& error)
{
    const std::lock_guard<std::recursive_mutex> state (locks.state);

    if (!document.isObject())
    {
        error = text ("Documento inválido");
        return false;
    }

    if (tembrel::getText (document, "format") != "CadroTembrelNative")
    {
        // A bare web project document: the song alone, the bank stays.
        if (!applyWebProject (document, error, false))
            return false;
        epoch.fetch_add (1);
        return true;
    }

    if ((int) document.getProperty ("version", 0) != 2)
    {
        error = text ("Versión de proyecto no admitida");
        return false;
    }

    const auto& project = document["project"];
    auto staging = std::make_unique<Staging> (standalone);
    auto* temp = &staging->bridge;
    if (!temp->applyWebProject (project, error, true))
        return false;

    const auto* records = document["samples"].getArray();
    if (records == nullptr || records->size() > maxSampleRecords)
    {
        error = text ("Biblioteca de muestras inválida");
        return false;
    }

    std::set<juce::String> seen;
    for (const auto& record : *records)
    {
        const auto id = tembrel::getText (record, "assetId");
        if (!record.isObject() || id.isEmpty() || !seen.insert (id).second)
        {
            error = text ("Identificador de muestra vacío o duplicado");
            return false;
        }
    }
    // A lane naming a sample the document does not carry loads without a sample, as applying a song does:
    // whatever the program once saved must open again.

    // Reuse the live bank's decoded audio when it holds every sample with exactly the same text.
    bool reuse = true;
    {
        const std::lock_guard<std::mutex> lock (locks.project);
        for (const auto& record : *records)
        {
            const auto id = tembrel::getText (record, "assetId");
            const auto it =
                std::find_if (sampleBank.begin(), sampleBank.end(), [&] (const auto& e) { return e.assetId == id; });
            if (it == sampleBank.end() || !it->file.isFileOf (record))
            {
                reuse = false;
                break;
            }
        }

        if (reuse)
        {
            std::vector<SampleBankEntry> bank;
            int64_t characters = 0;
            for (const auto& record : *records)
            {
                const auto id = tembrel::getText (record, "assetId");
                auto entry = *std::find_if (sampleBank.begin(), sampleBank.end(),
                                            [&] (const auto& e) { return e.assetId == id; });
                entry.targetInst = tembrel::getText (record, "targetInst", "shaker");
                entry.listed = tembrel::getSwitch (record, "listed", true);
                characters += entry.file.textLength();
                bank.push_back (std::move (entry));
            }
            temp->sampleBank = std::move (bank);
            temp->bankCharacterTotal = characters;
        }
    }

    // The decoded samples join the live store's: a sample that both together could not hold is refused
    // from its declared length, before it is decoded beside the live ones.
    staging->samples.countAlongside (samples.bytesUsed());
    if (!reuse)
    {
        // Samples the bank could not take all together are refused before any is decoded; so are samples
        // whose sound, as their files declare it, the live store could not take beside its own.
        int64_t characters = 0;
        for (const auto& record : *records)
            characters += SampleFile::textLengthOf (record);
        if (!temp->bankCanTake (characters, error))
            return false;
        int64_t sound = samples.bytesUsed();
        for (const auto& record : *records)
            sound += temp->declaredSampleBytes (record);
        if (sound > tembrel::SampleStore::limitBytes)
        {
            error = text ("Límite de memoria de muestras alcanzado");
            return false;
        }
        for (const auto& record : *records)
            if (!temp->addWebSample (record, error))
                return false;
    }

    // Resolve every lane's sample against the temporary bank (borrowed or freshly decoded).
    if (!temp->applyWebProject (project, error, true))
        return false;

    {
        const std::lock_guard<std::mutex> lock (locks.project);

        if (!samples.adopt (staging->samples))
        {
            error = text ("Límite de memoria de muestras alcanzado");
            return false;
        }

        sampleBank = std::move (temp->sampleBank);
        bankCharacterTotal = temp->bankCharacterTotal;
        storedWebProject = temp->storedWebProject;

        auto& loaded = staging->edits.project();
        loaded.revision = edits.project().revision + 1;
        loaded.restartCounter = edits.project().restartCounter + 1;
        loaded.pendingArmed = false;
        edits.project() = loaded;
        pendingWebProject = juce::var();
        engine.trimGain.store (staging->engine.trimGain.load());
        samples.clearInstrumentSamples();

        edits.publish();
        epoch.fetch_add (1);
    }
    return true;
}

bool tembrel::WebBridge::saveDocumentToFile (const juce::File& file, juce::String* why)
{
    applyPendingWebProject();
    // The program's own writer: doubles in their shortest exact form, infinities that read back as such.
    const auto textForm = tembrel::toJsonText (buildNativeDocument());
    const auto* utf8 = textForm.toRawUTF8();
    return tembrel::replaceFileWithBytes (file, utf8, std::strlen (utf8), why) == tembrel::FileReplaceResult::written;
}

bool tembrel::WebBridge::hasDocument()
{
    const std::lock_guard<std::mutex> lock (locks.project);
    return !storedWebProject.isVoid();
}

void tembrel::WebBridge::forgetDocuments()
{
    storedWebProject = juce::var();
    pendingWebProject = juce::var();
    sampleBank.clear();
    bankCharacterTotal = 0;
}
