/*
 * Adds the page's sample records to the bank under the project lock. Before decoding audio into
 * the sample store, it checks the id and text length, duplicate ids, the entry count and the
 * bank-wide character budget. bankCanTake and declaredSampleBytes let a whole document be weighed
 * before any sample decodes. withdrawWebSamples rolls the bank back to an earlier size, returning
 * each removed entry's characters and decoded sample.
 */
#include "WebBridge.h"

#include "Base64Decoding.h"
#include "WebDocumentKeys.h"
#include "WebDocumentReading.h"

#include <algorithm>

namespace
{
constexpr int maxAssetIdLength = 100;
// Four base64 characters per whole three bytes: a 30-byte limit would give 30 / 3 * 4 = 40
// characters.
constexpr int maxBase64Length = (int) tembrel::WebBridge::maxSampleFileBytes / 3 * 4;
constexpr size_t maxBankEntries = 4096;
constexpr int64_t maxBankCharacters = 67108864;

juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Callers pass only failures; noReader and badLength share the generic unsupported-audio message.
juce::String decodeRefusal (tembrel::SampleStore::DecodeStatus status)
{
    using Status = tembrel::SampleStore::DecodeStatus;
    switch (status)
    {
        case Status::storeFull:
            return text (u8"Límite de memoria de muestras alcanzado");
        case Status::readFailed:
            return text (u8"No se pudo leer la muestra");
        case Status::noReader:
        case Status::badLength:
        case Status::ok:
            break;
    }
    return text (u8"Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC/Ogg/MP3");
}
} // namespace

bool tembrel::WebBridge::addWebSample (const juce::var& record, juce::String& error)
{
    // Held throughout so sampleBank and bankCharacterTotal change together.
    const std::lock_guard<std::mutex> project (locks.project);
    const auto& k = tembrel::webKeys();

    const auto assetId = tembrel::getText (record, k.assetId);
    const auto name = tembrel::getText (record, k.name, text (u8"Muestra"));

    // A file that came as bytes is kept as they are; one that came as text is decoded before it is compared,
    // and a text that does not decode is refused where the order of the checks puts it.
    auto* fileBytes = SampleFile::bytesOf (record);
    const auto base64 = fileBytes == nullptr ? tembrel::getText (record, k.base64) : juce::String();
    // Oversized bytes are flagged here so their encoded length is never computed.
    const auto fileFits = fileBytes == nullptr || fileBytes->bytes.size() <= maxSampleFileBytes;
    SampleFile file (fileBytes);

    const auto idLength = assetId.length();
    // Example: 3000 bytes give (3000 + 2) / 3 * 4 = 4000 characters. Oversized bytes count as 0,
    // which the range check below refuses.
    const auto base64Length = fileBytes == nullptr ? (int64_t) base64.length() : fileFits ? file.textLength() : 0;
    if (idLength < 1 || idLength > maxAssetIdLength || base64Length < 1 || base64Length > maxBase64Length)
    {
        error = text (u8"Muestra inválida o mayor de 25 MB");
        return false;
    }

    // Text is decoded only after its length passed, so overlong text is never decoded.
    const auto readable = fileBytes != nullptr || SampleFile::fromText (base64, file);

    for (const auto& entry : sampleBank)
    {
        // A repeated id with the same text succeeds without a second entry; any other text,
        // including undecodable text, is refused here.
        if (entry.assetId == assetId)
        {
            if (readable && entry.file.sameText (file))
                return true;
            error = text (u8"El identificador de muestra ya contiene otro archivo");
            return false;
        }
    }

    if (sampleBank.size() >= maxBankEntries)
    {
        error = text (u8"Máximo 4096 muestras por instancia");
        return false;
    }

    // Checked before readability, so an overlong undecodable text gets the budget message.
    if (!bankCanTake (base64Length, error))
        return false;

    if (!readable)
    {
        error = text (u8"Base64 inválido");
        return false;
    }

    const tembrel::Sample* decoded = nullptr;
    // The stream reads the file's bytes in place, without copying them.
    auto reader = samples.readerFor (std::make_unique<juce::MemoryInputStream> (file.data(), file.size(), false));
    const auto outcome = samples.decode (std::move (reader), decoded);
    if (outcome != tembrel::SampleStore::DecodeStatus::ok)
    {
        error = decodeRefusal (outcome);
        return false;
    }

    // Counted only after a successful decode, so failures leave the total unchanged.
    bankCharacterTotal += base64Length;

    SampleBankEntry entry;
    entry.assetId = assetId;
    entry.name = name;
    entry.file = file;
    entry.decodedSample = decoded;
    entry.targetInst = tembrel::getText (record, k.targetInst, "shaker");
    entry.listed = tembrel::getSwitch (record, k.listed, true);
    sampleBank.push_back (std::move (entry));
    return true;
}

bool tembrel::WebBridge::bankCanTake (int64_t characters, juce::String& error) const
{
    // Example: 60,000,000 held plus 8,000,000 more exceeds 67,108,864 and is refused.
    if (bankCharacterTotal + characters <= maxBankCharacters)
        return true;
    error = text (u8"Límite de 64 MB de muestras codificadas por proyecto");
    return false;
}

// Decodes a text record into a temporary buffer, then asks the store what the audio would need,
// without adding it. Text that does not decode counts as 0 here and is refused later by
// addWebSample.
int64_t tembrel::WebBridge::declaredSampleBytes (const juce::var& record)
{
    tembrel::LargeVector<uint8_t> decoded;
    const auto* fileBytes = SampleFile::bytesOf (record);
    if (fileBytes == nullptr && !tembrel::decodeBase64 (tembrel::getText (record, tembrel::webKeys().base64), decoded))
        return 0;
    const auto& file = fileBytes != nullptr ? fileBytes->bytes : decoded;
    const auto reader = samples.readerFor (std::make_unique<juce::MemoryInputStream> (file.data(), file.size(), false));
    return tembrel::SampleStore::declaredBytes (reader.get());
}

void tembrel::WebBridge::withdrawWebSamples (size_t bankSize)
{
    const std::lock_guard<std::mutex> project (locks.project);

    // Pops from the back until the bank is bankSize long; a larger bankSize removes nothing.
    while (sampleBank.size() > bankSize)
    {
        const auto& entry = sampleBank.back();
        bankCharacterTotal -= entry.file.textLength();
        samples.discard (entry.decodedSample);
        sampleBank.pop_back();
    }
}
