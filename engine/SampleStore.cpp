/*
 * Decodes sample files into two float channels kept in an owning store and points instruments at
 * them. Most methods take the shared mutex: public entry points lock it, and decodeLocked expects
 * it already held. Decoding checks the declared length and a byte budget before allocating, and
 * counts what each sample takes in storeBytes. Clearing or replacing an instrument only drops its
 * atomic pointer; the sample stays stored until discard removes it, so earlier pointers stay
 * valid.
 */
#include "SampleStore.h"

#include "RegularFileStream.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace tembrel
{
namespace
{
    // The literals are UTF-8 bytes, so they are wrapped as UTF-8 to keep accented letters intact.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    juce::String loadErrorText (SampleStore::DecodeStatus status)
    {
        using Status = SampleStore::DecodeStatus;
        switch (status)
        {
            case Status::noReader:
                return utf8 (u8"Formato no admitido o archivo ilegible. Usa WAV/AIFF/FLAC/Ogg/MP3.");
            case Status::badLength:
                return utf8 (u8"La muestra debe durar entre 2 frames y 30 segundos.");
            case Status::storeFull:
                return utf8 (u8"Límite de 256 MB de muestras por instancia. Guarda y vuelve a abrir el proyecto para "
                             u8"liberar muestras anteriores.");
            // A failed read and ok both fall through to the generic message below.
            case Status::readFailed:
            case Status::ok:
                break;
        }
        return utf8 (u8"No se pudo decodificar el audio");
    }

    void replaceNonFinite (LargeVector<float>& values) noexcept
    {
        // NaN or infinite values read from a float file are zeroed so they never reach playback.
        for (auto& v : values)
            if (!std::isfinite (v))
                v = 0.0f;
    }
} // namespace

SampleStore::SampleStore (std::mutex& sampleLock) : lock (sampleLock)
{
    // Before C++20 a default-built std::atomic holds no defined value, so every slot is set to
    // null here.
    for (auto& sample : instrument)
        sample.store (nullptr);
}

std::unique_ptr<juce::AudioFormatReader> SampleStore::readerFor (std::unique_ptr<juce::InputStream> stream)
{
    const std::lock_guard<std::mutex> guard (lock);
    return readers.readerFor (std::move (stream));
}

SampleStore::DecodeStatus SampleStore::decode (std::unique_ptr<juce::AudioFormatReader> reader, const Sample*& decoded)
{
    const std::lock_guard<std::mutex> guard (lock);
    return decodeLocked (std::move (reader), decoded);
}

int64_t SampleStore::declaredBytes (const juce::AudioFormatReader* reader)
{
    if (reader == nullptr)
        return 0;
    const juce::int64 frames = reader->lengthInSamples;
    const double rate = reader->sampleRate;
    // The negated range test also refuses a NaN rate. Example: 30 s at 48 kHz is 1,440,000 frames,
    // within 30 × rate, giving 11,520,000 bytes.
    if (frames < 2 || !(rate >= 8000.0 && rate <= 384000.0) || (double) frames > 30.0 * rate)
        return 0;
    return frames * 8; // two channels of floats
}

SampleStore::DecodeStatus SampleStore::decodeLocked (std::unique_ptr<juce::AudioFormatReader> reader,
                                                     const Sample*& decoded)
{
    decoded = nullptr;
    if (reader == nullptr)
        return DecodeStatus::noReader;

    const juce::int64 bytes = declaredBytes (reader.get());
    if (bytes == 0)
        return DecodeStatus::badLength;
    const juce::int64 frames = bytes / 8;
    const double rate = reader->sampleRate;
    // The budget is checked before allocating. bytesAlongside counts here but not in adopt.
    if (storeBytes + bytesAlongside + bytes > limitBytes)
        return DecodeStatus::storeFull;

    try
    {
        auto sample = std::make_unique<Sample>();
        sample->sampleRate = rate;
        sample->left.resize ((size_t) frames);
        sample->right.resize ((size_t) frames);

        float* channels[] = {sample->left.data(), sample->right.data()};
        // The cast is within range because declaredBytes limits frames to 30 × 384,000 =
        // 11,520,000.
        if (!reader->read (channels, 2, 0, (int) frames))
            return DecodeStatus::readFailed;
        if (reader->numChannels < 2)
        {
            // A mono reader fills only the left channel, so it is copied to give every sample two
            // equal channels.
            sample->right = sample->left;
            sample->mono = true;
        }

        replaceNonFinite (sample->left);
        replaceNonFinite (sample->right);

        store.push_back (std::move (sample));
    }
    catch (const std::bad_alloc&)
    {
        // A sample that was partly allocated is freed by its unique_ptr, and storeBytes is left
        // unchanged.
        return DecodeStatus::readFailed;
    }

    // storeBytes only grows once push_back has succeeded, so a failure never leaves it counting a
    // sample that is not held.
    storeBytes += bytes;
    decoded = store.back().get();
    return DecodeStatus::ok;
}

bool SampleStore::loadInstrumentSample (int instrumentIndex, const juce::File& file, juce::String& error)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (instrumentIndex < 0 || instrumentIndex >= numInstruments)
    {
        error = utf8 (u8"Instrumento inválido");
        return false;
    }

    auto reader = readers.readerFor (openRegularFile (file));

    const Sample* decoded = nullptr;
    const auto result = decodeLocked (std::move (reader), decoded);
    if (result != DecodeStatus::ok)
    {
        error = loadErrorText (result);
        return false;
    }
    // The release store publishes the fully written sample together with its pointer.
    instrument[(size_t) instrumentIndex].store (decoded, std::memory_order_release);
    samplePaths[(size_t) instrumentIndex] = file.getFullPathName();
    return true;
}

void SampleStore::clearInstrumentSample (int instrumentIndex)
{
    if (instrumentIndex < 0 || instrumentIndex >= numInstruments)
        return;

    const std::lock_guard<std::mutex> guard (lock);
    instrument[(size_t) instrumentIndex].exchange (nullptr);
    samplePaths[(size_t) instrumentIndex].clear();
}

void SampleStore::clearInstrumentSamples()
{
    const std::lock_guard<std::mutex> guard (lock);
    for (auto& path : samplePaths)
        path.clear();
    for (auto& sample : instrument)
        sample.store (nullptr);
}

juce::String SampleStore::reloadInstrumentSamples()
{
    const auto files = paths();
    juce::String problems;
    for (int i = 0; i < numInstruments; ++i)
    {
        // The old pointer is dropped even when loading fails, so a failed path leaves the
        // instrument on internal synthesis.
        instrument[(size_t) i].exchange (nullptr);
        const auto& path = files[(size_t) i];
        if (path.isEmpty())
            continue;

        // The preset message is the one reported for a relative path, because loadInstrumentSample
        // is never called for it.
        juce::String error = loadErrorText (DecodeStatus::noReader);
        if (!juce::File::isAbsolutePath (path) || !loadInstrumentSample (i, juce::File (path), error))
            problems << path.fromLastOccurrenceOf ("/", false, false) << ": " << error << "; ";
    }
    return problems;
}

juce::String SampleStore::displayName (int instrumentIndex)
{
    const std::lock_guard<std::mutex> guard (lock);
    // The index is clamped instead of refused, so an out-of-range index names the first or last
    // instrument.
    const auto& path = samplePaths[(size_t) juce::jlimit (0, numInstruments - 1, instrumentIndex)];
    if (path.isEmpty())
        return utf8 (u8"Síntesis interna");
    return path.fromLastOccurrenceOf ("/", false, false);
}

SampleStore::Paths SampleStore::paths()
{
    const std::lock_guard<std::mutex> guard (lock);
    return samplePaths;
}

void SampleStore::setPaths (const Paths& newPaths)
{
    const std::lock_guard<std::mutex> guard (lock);
    samplePaths = newPaths;
}

void SampleStore::discard (const Sample* sample)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto stored =
        std::find_if (store.rbegin(), store.rend(), [sample] (const auto& held) { return held.get() == sample; });
    if (stored != store.rend())
    {
        storeBytes -= (int64_t) (*stored)->left.size() * 8;
        // std::next(stored).base() turns the reverse iterator into the forward iterator of the
        // same element.
        store.erase (std::next (stored).base());
    }
}

bool SampleStore::adopt (SampleStore& other)
{
    if (&other == this)
        return true;
    const std::lock_guard<std::mutex> guard (lock);
    const std::lock_guard<std::mutex> otherGuard (other.lock);
    if (storeBytes + other.storeBytes > limitBytes)
        return false;

    // Samples are allocated one by one, so the pointers that instruments hold stay valid after
    // splicing.
    store.splice (store.end(), other.store);
    storeBytes += other.storeBytes;
    other.storeBytes = 0;
    return true;
}

void SampleStore::countAlongside (int64_t bytes)
{
    const std::lock_guard<std::mutex> guard (lock);
    bytesAlongside = bytes;
}

size_t SampleStore::count()
{
    const std::lock_guard<std::mutex> guard (lock);
    return store.size();
}

int64_t SampleStore::bytesUsed()
{
    const std::lock_guard<std::mutex> guard (lock);
    return storeBytes;
}

} // namespace tembrel
