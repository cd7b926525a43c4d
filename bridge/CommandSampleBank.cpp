#include "WebBridge.h"

#include "../engine/JsonText.h"
#include "JsonObjects.h"
#include "Refusal.h"
#include "WebDocumentKeys.h"
#include "WebDocumentReading.h"

// The sample bank verbs: import, list, fetch, unlist, and assign a sample to a lane.

juce::var tembrel::WebBridge::bankPutVerb (const juce::var& data)
{
    juce::String error;
    if (!addWebSample (data, error))
        tembrel::refuse (error);
    return true;
}

juce::var tembrel::WebBridge::bankListVerb (const juce::var&)
{
    const auto& k = tembrel::webKeys();
    const std::lock_guard<std::mutex> lock (locks.project);

    juce::Array<juce::var> list;
    for (const auto& entry : sampleBank)
    {
        if (!entry.listed)
            continue;
        // Padding is not subtracted: the page only shows an approximate size.
        const auto size = (int) (entry.file.textLength() * 3 / 4);
        list.add (tembrel::makeObject ({{k.id, entry.assetId},
                                        {k.name, entry.name},
                                        {k.targetInst, entry.targetInst},
                                        {k.size, size},
                                        {k.created, 0}}));
    }
    return list;
}

juce::var tembrel::WebBridge::bankGetVerb (const juce::var& data)
{
    const auto& k = tembrel::webKeys();
    const auto assetId = tembrel::getText (data, k.assetId);
    const std::lock_guard<std::mutex> lock (locks.project);

    for (const auto& entry : sampleBank)
        if (entry.assetId == assetId)
            return tembrel::makeObject ({{k.id, entry.assetId},
                                         {k.name, entry.name},
                                         {k.targetInst, entry.targetInst},
                                         {k.base64, entry.file.text()},
                                         {k.created, 0}});

    tembrel::refuse (u8"Muestra no encontrada");
}

juce::var tembrel::WebBridge::bankRemoveVerb (const juce::var& data)
{
    const auto& k = tembrel::webKeys();
    const auto assetId = tembrel::getText (data, k.assetId);
    const std::lock_guard<std::mutex> lock (locks.project);

    // Only unlisted: lanes, documents and voices may still use the entry and its audio.
    for (auto& entry : sampleBank)
    {
        if (entry.assetId == assetId)
        {
            entry.listed = false;
            return true;
        }
    }
    tembrel::refuse (u8"Muestra no encontrada");
}

juce::var tembrel::WebBridge::sampleVerb (const juce::var& data)
{
    const auto& k = tembrel::webKeys();

    // The lanes take the sample's id and name as text, whatever was sent: the song must save and open again.
    auto document = getWebProject();
    const auto laneId = tembrel::getInt (data, k.laneId, -2);
    const auto assetId = tembrel::getText (data, k.assetId);
    const auto name = tembrel::getText (data, k.name, juce::String::fromUTF8 (u8"Muestra"));
    bool assigned = false, overfull = false;

    if (auto* lanes = document[k.lanes].getArray())
    {
        for (auto& lane : *lanes)
        {
            auto* object = lane.getDynamicObject();
            if (object == nullptr || tembrel::getInt (lane, k.id, -1) != laneId)
                continue;
            object->setProperty (k.sampleBankId, assetId);
            object->setProperty (k.sampleName, name);
            assigned = true;
            overfull = overfull || object->getProperties().size() > tembrel::maxObjectMembers;
        }
    }

    size_t bankSize = 0;
    {
        const std::lock_guard<std::mutex> lock (locks.project);
        bankSize = sampleBank.size();
    }

    juce::String error;
    if (!addWebSample (data, error))
        tembrel::refuse (error);

    // All or nothing: a sample that reaches no lane leaves the bank as it was.
    if (!assigned)
        error = juce::String::fromUTF8 (u8"Rueda no encontrada");
    else if (overfull)
        error = juce::String::fromUTF8 (u8"Objeto JSON con demasiados miembros");
    else if (installWebProject (document, error, QueueRule::keep, DocumentUse::adopt))
        return true;

    withdrawWebSamples (bankSize);
    tembrel::refuse (error);
}
