#include "WebBridge.h"

#include "JsonObjects.h"
#include "Refusal.h"
#include "WebDocumentKeys.h"
#include "WebDocumentReading.h"

// The preview verbs: one hit of a lane, with its own sound or with a sample of the bank.

int tembrel::WebBridge::nativeLaneForWebLane (int32_t laneId, int32_t missingId, bool& documentHasLanes)
{
    const auto& k = tembrel::webKeys();

    if (storedWebProject.isVoid())
    {
        // The page holds the document built from the native project, which names each enabled lane
        // by its slot + 1; lanes may be sparse, so the position in that document is not the slot.
        documentHasLanes = true;
        const auto slot = (int64_t) laneId - 1;
        if (slot >= 0 && slot < tembrel::numLanes && edits.project().lanes[slot].enabled)
            return (int) slot;
        return -1;
    }

    // An applied document fills native lane n from its n-th lane.
    const auto* lanes = storedWebProject[k.lanes].getArray();
    documentHasLanes = lanes != nullptr;
    if (lanes == nullptr)
        return -1;

    for (int i = lanes->size(); --i >= 0;)
        if (tembrel::getInt (lanes->getReference (i), k.id, missingId) == laneId)
            return i < tembrel::numLanes ? i : -1;
    return -1;
}

juce::var tembrel::WebBridge::previewVerb (const juce::var& data)
{
    const auto& k = tembrel::webKeys();
    const auto laneId = tembrel::getInt (data, k.laneId, -1);

    int lane = -1;
    bool hasLanes = false;
    {
        const std::lock_guard<std::mutex> lock (locks.project);
        lane = nativeLaneForWebLane (laneId, -2, hasLanes);
    }
    if (!hasLanes)
        tembrel::refuse (u8"Rack vacío");
    if (lane < 0)
        tembrel::refuse (u8"Rueda no encontrada");

    engine.previewLane (lane, nullptr, juce::jlimit (1, 127, tembrel::getInt (data, k.velocity, 100)),
                        juce::jlimit (0, 3, tembrel::getInt (data, k.art, 0)));
    return true;
}

juce::var tembrel::WebBridge::previewAssetVerb (const juce::var& data)
{
    const auto& k = tembrel::webKeys();

    auto record = data.clone();
    if (auto* object = record.getDynamicObject())
        object->setProperty (k.listed, false);

    juce::String error;
    if (!addWebSample (record, error))
        tembrel::refuse (error);

    const auto laneId = tembrel::getInt (data, k.laneId, -2);
    const auto assetId = tembrel::getText (data, k.assetId);

    int lane = -1;
    const tembrel::Sample* sample = nullptr;
    {
        const std::lock_guard<std::mutex> lock (locks.project);
        bool hasLanes = false;
        lane = nativeLaneForWebLane (laneId, -1, hasLanes);
        if (lane >= 0)
            sample = findBankSample (assetId);
    }
    if (lane < 0)
        tembrel::refuse (u8"Selecciona una rueda para escuchar");
    if (sample == nullptr)
        tembrel::refuse (u8"Muestra no encontrada");

    engine.previewLane (lane, sample, 127, 0);

    return tembrel::makeObject ({{k.duration, (double) sample->numFrames() / sample->sampleRate}});
}
