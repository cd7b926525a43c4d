#pragma once

#include "Project.h"
#include "Sample.h"
#include "SampleFileCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>

namespace tembrel
{
/** Every decoded sample of the instance and the per-instrument sample files. Samples are never freed while
    the instance lives (voices, lanes and documents may point at them); the store is capped at 256 MiB.
    The audio thread only reads `instrumentSamples()`. Every other operation takes the sample lock. */
class SampleStore
{
public:
    /** Why a decode was refused; each caller words its own message. */
    enum class DecodeStatus
    {
        ok,
        noReader,
        badLength,
        storeFull,
        readFailed
    };

    using InstrumentSamples = std::array<std::atomic<const Sample*>, numInstruments>;
    using Paths = std::array<juce::String, numInstruments>;

    static constexpr int64_t limitBytes = 268435456;

    explicit SampleStore (std::mutex& sampleLock);

    /** A reader for audio bytes of the formats the program reads (WAV, AIFF, FLAC, Ogg, MP3), or null
        when they are of none of them or declare what the program cannot vouch for (SampleFileCheck.h). */
    std::unique_ptr<juce::AudioFormatReader> readerFor (std::unique_ptr<juce::InputStream> stream);

    /** What a reader's sound would take in the store, from what its file declares; 0 when the decoding
        rule refuses it (no reader, or a length outside 2 frames to 30 s). */
    static int64_t declaredBytes (const juce::AudioFormatReader* reader);

    /** The decoding rule shared by sample files and the sample bank: checks, decodes and appends to the
        store; `decoded` receives the stored sample on success. */
    DecodeStatus decode (std::unique_ptr<juce::AudioFormatReader> reader, const Sample*& decoded);

    /** Loads an instrument's sample file; false with the Spanish reason when it stays as it was. */
    bool loadInstrumentSample (int instrument, const juce::File& file, juce::String& error);
    void clearInstrumentSample (int instrument);
    /** Forgets every instrument's sample and path. */
    void clearInstrumentSamples();
    /** Loads every instrument's sample again from its path; a file that fails keeps its path and the
        instrument plays its synthesis. A relative path fails: it would name a file wherever the program
        happened to be started. Returns "name: reason; " for each failure, or an empty text. */
    juce::String reloadInstrumentSamples();
    juce::String displayName (int instrument);
    Paths paths();
    void setPaths (const Paths& newPaths);

    /** Frees a sample that nothing has seen yet (one a failed command has just decoded). */
    void discard (const Sample* sample);
    /** Takes over every sample of another store; false, with nothing moved, when that would pass the cap. */
    bool adopt (SampleStore& other);
    /** Counts `bytes` held by another store against this one's cap, as if they were here: a store whose
        samples are to join a full one refuses, from the length a file declares, before decoding it. */
    void countAlongside (int64_t bytes);

    size_t count();
    int64_t bytesUsed();

    /** What the audio thread reads: one published sample per instrument, or null for the synthesis. */
    const InstrumentSamples& instrumentSamples() const noexcept { return instrument; }

private:
    DecodeStatus decodeLocked (std::unique_ptr<juce::AudioFormatReader> reader, const Sample*& decoded);

    std::mutex& lock;
    SampleReaders readers;
    std::list<std::unique_ptr<Sample>> store;
    int64_t storeBytes = 0;
    int64_t bytesAlongside = 0;
    Paths samplePaths;
    InstrumentSamples instrument{};

    friend struct SampleStoreTestAccess;
};

} // namespace tembrel
