#include "RegularFileStream.h"
#include "TembrelProcessor.h"

#include <cmath>
#include <new>

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

juce::String loadErrorText (TembrelProcessor::DecodeStatus status)
{
    using Status = TembrelProcessor::DecodeStatus;
    switch (status)
    {
        case Status::noReader:
            return utf8 (u8"Formato no admitido o archivo ilegible. Usa WAV/AIFF/FLAC/Ogg/MP3.");
        case Status::badLength:
            return utf8 (u8"La muestra debe durar entre 2 frames y 30 segundos.");
        case Status::storeFull:
            return utf8 (u8"Límite de 256 MB de muestras por instancia. Guarda y vuelve a abrir el proyecto para "
                         u8"liberar muestras anteriores.");
        case Status::readFailed:
        case Status::ok:
            break;
    }
    return utf8 (u8"No se pudo decodificar el audio");
}

void replaceNonFinite (std::vector<float>& values) noexcept
{
    for (auto& v : values)
        if (!std::isfinite (v))
            v = 0.0f;
}
} // namespace

TembrelProcessor::DecodeStatus TembrelProcessor::decodeIntoStore (std::unique_ptr<juce::AudioFormatReader> reader,
                                                                  const tembrel::Sample*& decoded)
{
    decoded = nullptr;
    if (reader == nullptr)
        return DecodeStatus::noReader;

    const juce::int64 frames = reader->lengthInSamples;
    const double rate = reader->sampleRate;
    if (frames < 2 || !(rate >= 8000.0 && rate <= 384000.0) || (double) frames > 30.0 * rate)
        return DecodeStatus::badLength;

    const juce::int64 bytes = frames * 8;
    if (sampleStoreBytes + bytes > sampleStoreLimit)
        return DecodeStatus::storeFull;

    try
    {
        auto sample = std::make_unique<tembrel::Sample> ();
        sample->sampleRate = rate;
        sample->left.resize ((size_t) frames);
        sample->right.resize ((size_t) frames);

        float* channels[] = {sample->left.data (), sample->right.data ()};
        if (!reader->read (channels, 2, 0, (int) frames))
            return DecodeStatus::readFailed;
        if (reader->numChannels < 2)
        {
            sample->right = sample->left;
            sample->mono = true;
        }

        replaceNonFinite (sample->left);
        replaceNonFinite (sample->right);

        sampleStore.push_back (std::move (sample));
    }
    catch (const std::bad_alloc&)
    {
        return DecodeStatus::readFailed;
    }

    sampleStoreBytes += bytes;
    decoded = sampleStore.back ().get ();
    return DecodeStatus::ok;
}

bool TembrelProcessor::loadSample (int instrument, const juce::File& file, juce::String& error)
{
    {
        const std::lock_guard<std::mutex> lock (sampleLock);
        if (instrument < 0 || instrument >= tembrel::numInstruments)
        {
            error = utf8 (u8"Instrumento inválido");
            return false;
        }

        std::unique_ptr<juce::AudioFormatReader> reader;
        if (auto stream = tembrel::openRegularFile (file))
            reader.reset (formatManager.createReaderFor (std::move (stream)));

        const tembrel::Sample* decoded = nullptr;
        const auto result = decodeIntoStore (std::move (reader), decoded);
        if (result != DecodeStatus::ok)
        {
            error = loadErrorText (result);
            return false;
        }
        instrumentSamples[instrument].store (decoded, std::memory_order_release);
    }

    const std::lock_guard<std::mutex> lock (projectLock);
    samplePaths[(size_t) instrument] = file.getFullPathName ();
    status = utf8 (u8"Muestra cargada: ") + file.getFileName ();
    return true;
}

void TembrelProcessor::clearInstrumentSample (int instrument)
{
    if (instrument < 0 || instrument >= tembrel::numInstruments)
        return;

    instrumentSamples[instrument].exchange (nullptr);
    const std::lock_guard<std::mutex> lock (projectLock);
    samplePaths[(size_t) instrument].clear ();
}

juce::String TembrelProcessor::sampleDisplayName (int instrument)
{
    const std::lock_guard<std::mutex> lock (projectLock);
    const auto& path = samplePaths[(size_t) juce::jlimit (0, tembrel::numInstruments - 1, instrument)];
    if (path.isEmpty ())
        return utf8 (u8"Síntesis interna");
    return path.fromLastOccurrenceOf ("/", false, false);
}
