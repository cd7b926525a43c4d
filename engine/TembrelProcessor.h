#pragma once

#include "BlockEvent.h"
#include "Project.h"
#include "ProjectPublication.h"
#include "RackEngine.h"
#include "Sample.h"
#include "../bridge/SampleBankEntry.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

/** The plug-in's audio processor: owns the project, its publication to the audio thread, the samples,
    the sample bank and the page's documents. The audio thread only runs processBlock. */
class TembrelProcessor : public juce::AudioProcessor,
                         public juce::AsyncUpdater
{
public:
    TembrelProcessor();
    ~TembrelProcessor() override;

    //==============================================================================
    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // juce::AsyncUpdater: reloads the per-instrument sample files after a lane-format restore.
    void handleAsyncUpdate() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout();

    bool isStandalone() const noexcept { return wrapperType == wrapperType_Standalone; }

    //==============================================================================
    // Project publication and message-side edits (engine/ProcessorEdits.cpp)
    void publishProject();                              // with projectLock held
    const tembrel::Project& acquirePublishedProject() noexcept; // audio thread only
    std::unique_ptr<tembrel::Project> snapshotProject();
    void editProject (const std::function<void (tembrel::Project&)>& mutation);
    void undoProject();
    void storeScene (int slot);
    void loadScene (int slot);
    void previewLane (int laneIndex);
    juce::String statusText();
    size_t undoDepth();

    //==============================================================================
    // Sample store (engine/SampleStore.cpp)
    bool loadSample (int instrument, const juce::File& file, juce::String& error);
    void clearInstrumentSample (int instrument);
    juce::String sampleDisplayName (int instrument);

    /** Why a decode was refused; each caller words its own message. */
    enum class DecodeStatus { ok, noReader, badLength, storeFull, readFailed };

    /** The decoding rule shared by sample files and the sample bank: checks, decodes and appends to the
        store. Call with sampleLock held; `decoded` receives the stored sample on success. */
    DecodeStatus decodeIntoStore (std::unique_ptr<juce::AudioFormatReader> reader, const tembrel::Sample*& decoded);

    //==============================================================================
    // XML state (engine/StateXml.cpp)
    std::unique_ptr<juce::XmlElement> createStateXml();
    bool restoreFromXml (const juce::XmlElement& xml, juce::String& error);
    /** setStateInformation with its outcome: false with a Spanish sentence when the plug-in stayed as it was. */
    bool restoreStateChunk (const void* data, int sizeInBytes, juce::String& error);
    bool saveXmlFile (const juce::File& file);
    bool loadXmlFile (const juce::File& file, juce::String& error);
    void replaceParameterState (const juce::XmlElement& parameterXml); // brought into range first: non-finite values take their defaults

    //==============================================================================
    // Exports (engine/MidiExport.cpp, engine/WavExport.cpp)
    bool writeMidiFile (const juce::File& file);
    bool renderWavFile (const juce::File& file, juce::String& error);
    double exportTempo (const tembrel::Project& project) const; // the host's tempo while it drives playback

    //==============================================================================
    // Web bridge (bridge/)
    bool applyWebProject (const juce::var& document, juce::String& error, bool keepQueue);
    juce::var getWebProject();
    juce::var projectToWeb(); // with projectLock held
    bool addWebSample (const juce::var& record, juce::String& error);
    /** Takes out the entries added since the bank held `bankSize` entries, with their decoded audio: only for
        entries the running command has just added, which no lane, preview or voice has seen. */
    void withdrawWebSamples (size_t bankSize);
    /** Runs one page verb; throws with the Spanish text on failure. The engine may keep `data` (the song of
        "project" is stored as sent, without a copy): the caller hands it over and never changes it. Reply
        values may share the engine's document and are read-only. */
    juce::var nativeCommand (const juce::String& command, const juce::var& data, int64_t requestEpoch);
    void applyPendingWebProject();

    /** What installing a web project does with an armed scene switch: keep it (page edits), drop it and
        restart playback (document loads), or drop it without a restart (a scene recalled while stopped). */
    enum class QueueRule { keep, restart, disarm };

    /** Whether the engine keeps a deep copy of the document (applyWebProject) or the document itself, which
        its caller hands over and never changes again (the page's "project" data, documents the bridge made). */
    enum class DocumentUse { copy, adopt };

    bool installWebProject (const juce::var& document, juce::String& error, QueueRule rule,
                            DocumentUse use = DocumentUse::copy);

    /** The song's document for replies that only carry it ("hello", "state", stale replies): the engine's
        own copy, shared rather than copied, so it must never be changed; getWebProject gives a private copy. */
    juce::var sharedWebProject();

    /** The decoded sample of the bank entry with this asset id (listed or not), or null. With projectLock held. */
    const tembrel::Sample* findBankSample (const juce::String& assetId) const;

    /** The native lane that sounds the document lane with this id, or -1; `documentHasLanes` tells whether
        the song's document has a lane array at all. With projectLock held. */
    int nativeLaneForWebLane (int32_t laneId, int32_t missingId, bool& documentHasLanes) const;

    // Verbs of nativeCommand (bridge/Command*.cpp); each throws its Spanish refusal.
    juce::var staleReply();
    juce::var helloVerb (const juce::var& data);
    juce::var projectVerb (const juce::var& data);
    juce::var transportVerb (const juce::var& data);
    juce::var previewVerb (const juce::var& data);
    juce::var bankPutVerb (const juce::var& data);
    juce::var bankListVerb (const juce::var& data);
    juce::var bankGetVerb (const juce::var& data);
    juce::var bankRemoveVerb (const juce::var& data);
    juce::var sampleVerb (const juce::var& data);
    juce::var previewAssetVerb (const juce::var& data);
    juce::var midiDevicesVerb (const juce::var& data);
    juce::var stateVerb (const juce::var& data);

    // Quantised scene switch (bridge/SceneQueue.cpp)
    juce::var queueScene (const juce::var& data);
    juce::var cancelScene (const juce::var& data);
    void disarmSceneQueue();           // with projectLock held
    bool switchAwaitsAdoption() const; // with projectLock held

    // Native documents and project files (bridge/)
    juce::var buildNativeDocument();
    bool loadNativeDocument (const juce::var& document, juce::String& error);
    bool saveDocumentToFile (const juce::File& file);
    bool loadProjectFromFile (const juce::File& file, juce::String& error);

    //==============================================================================
    // Atomic transport and telemetry fields, shared with the audio thread
    std::atomic<bool> audioRunning { false };
    std::atomic<bool> holdUntilStop { false };
    std::atomic<bool> restartRequested { false };
    std::atomic<float> trimGain { 1.0f };
    std::atomic<bool> internalPlaying { false };
    std::atomic<bool> audioPlaying { false };
    std::atomic<bool> hostPositionMissing { false };
    std::atomic<int32_t> currentStep { -1 };
    std::atomic<double> currentPpq { 0.0 };
    std::atomic<double> currentBpm { 108.0 };
    std::atomic<double> originPpq { 0.0 };
    std::atomic<int64_t> appliedQueueId { 0 };
    std::atomic<int64_t> epoch { 0 };
    std::atomic<float> outputPeak { 0.0f }; // largest output sample since "state" last read it
    std::atomic<int64_t> blocksRun { 0 };   // audio blocks rendered since construction: tells the page audio runs

    juce::AudioProcessorValueTreeState parameters;

    std::recursive_mutex stateLock; // taken first
    std::mutex projectLock;         // then this
    std::mutex sampleLock;          // then this

private:
    // The project records are large (about 433 KiB each): they live in the processor, never on a stack.
    tembrel::Project editedProject;
    tembrel::ProjectPublication<tembrel::Project> publication; // publishedProjects, middleIndex, backIndex, frontIndex
    std::deque<tembrel::Project> undoHistory;
    juce::String status;
    std::array<juce::String, tembrel::numInstruments> samplePaths;
    std::atomic<const tembrel::Sample*> instrumentSamples[tembrel::numInstruments] {};
    std::list<std::unique_ptr<tembrel::Sample>> sampleStore;
    int64_t sampleStoreBytes = 0;
    juce::AudioFormatManager formatManager;
    juce::var storedWebProject;
    juce::var pendingWebProject;
    std::vector<SampleBankEntry> sampleBank;
    std::atomic<int32_t> previewVelocity { 100 };
    std::atomic<int32_t> previewArticulation { 0 };
    tembrel::Project audioProject;
    tembrel::Project nextProject;
    int64_t queueCounter = 0;
    int64_t bankCharacterTotal = 0;
    tembrel::RackEngine rack;

    // Audio thread state (engine/AudioCallback.cpp)
    double audioSampleRate = 44100.0;
    tembrel::TransportClock ownTransport; // the engine's own transport position
    double expectedPpq = 0.0;
    bool wasPlaying = false;
    int64_t sampleClock = 0;
    int64_t pendingNoteOffs[tembrel::numNoteOffSlots];
    juce::MidiBuffer midiOut;
    tembrel::BlockEvent blockEvents[tembrel::maxBlockEvents];

    // Steps of the audio callback (engine/TransportReset.cpp, engine/QueuedSwitch.cpp, engine/MidiInputEvents.cpp)
    void resetTransport (bool clearOrigin) noexcept;
    int scheduleBlock (const tembrel::BlockTiming& timing, int numSamples, tembrel::BlockEventList& events) noexcept;
    void performQueuedSwitch (int offset) noexcept;
    void addMidiInputEvents (const juce::MidiBuffer& input, int numSamples, int split,
                             tembrel::BlockEventList& events) noexcept;

    std::atomic<int32_t> previewLaneRequest { -1 };
    std::atomic<const tembrel::Sample*> previewSample { nullptr };
    std::atomic<bool> stopPreviewRequest { false };

    static constexpr size_t maxUndoEntries = 24;
    static constexpr int64_t sampleStoreLimit = 268435456;

    friend struct TembrelProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TembrelProcessor)
};
