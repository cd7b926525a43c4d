#pragma once

#include "SampleBankEntry.h"

#include "../engine/AudioEngine.h"
#include "../engine/ProjectEdits.h"
#include "../engine/SampleStore.h"
#include "../engine/SessionLocks.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace tembrel
{
/** The web page's side of the engine: the page's verbs, the song's document as the page sent it (the
    stored document) and a scene's document waiting for its switch (the pending one), the sample bank, the
    quantised scene queue and the epoch that tells the page its song was replaced. It reaches the engine
    only through the public operations of the project edits, the sample store and the audio engine, under
    the session's locks (engine/SessionLocks.h). */
class WebBridge
{
public:
    /** `standalone`: not inside a plug-in host (no host to follow, no host MIDI output). `hostName`: the name of the
        host the plug-in runs in, as the page shows it; empty in the standalone program or when it is not known. */
    WebBridge (SessionLocks& locks, ProjectEdits& edits, SampleStore& samples, AudioEngine& engine, bool standalone,
               juce::String hostName = {});

    /** Runs one page verb; throws with the Spanish text on failure. The bridge may keep `data` (the song of
        "project" is stored as sent, without a copy): the caller hands it over and never changes it. Reply
        values may share the bridge's document and are read-only. */
    juce::var nativeCommand (const juce::String& command, const juce::var& data, int64_t requestEpoch);

    /** The quantised scene switch ("queueScene", "cancelScene"): arms the scene's lanes for the audio thread to
        switch at the next grid point (or installs the scene at once when stopped), or disarms it. */
    juce::var queueScene (const juce::var& data);
    juce::var cancelScene (const juce::var& data);

    /** Adopts the document of a scene switch the audio thread has performed. */
    void applyPendingWebProject();

    bool applyWebProject (const juce::var& document, juce::String& error, bool keepQueue);

    /** What installing a web project does with an armed scene switch: keep it (page edits), drop it and
        restart playback (document loads), or drop it without a restart (a scene recalled while stopped). */
    enum class QueueRule
    {
        keep,
        restart,
        disarm
    };

    /** Whether the bridge keeps a deep copy of the document (applyWebProject) or the document itself, which
        its caller hands over and never changes again (the page's "project" data, documents the bridge made). */
    enum class DocumentUse
    {
        copy,
        adopt
    };

    bool installWebProject (const juce::var& document, juce::String& error, QueueRule rule,
                            DocumentUse use = DocumentUse::copy);

    /** A private copy of the song's document. */
    juce::var getWebProject();
    /** The song's document for replies that only carry it ("hello", "state", stale replies): the bridge's
        own copy, shared rather than copied, so it must never be changed. */
    juce::var sharedWebProject();
    /** The song's name as its document gives it. */
    juce::String songName();

    /** The largest audio file the bank takes: the longest base64 text it takes, decoded. */
    static constexpr size_t maxSampleFileBytes = 28311552;

    /** Adds a sample record to the bank: its audio as base64 text, or as bytes under the `file` key. */
    bool addWebSample (const juce::var& record, juce::String& error);
    /** False, with the refusal, when the bank cannot take `characters` more characters of base64. */
    bool bankCanTake (int64_t characters, juce::String& error) const;
    /** What a sample record's sound would take in the store, from what its file declares (0 for one the
        store would refuse), without decoding the sound. */
    int64_t declaredSampleBytes (const juce::var& record);
    /** Takes out the entries added since the bank held `bankSize` entries, with their decoded audio: only for
        entries the running command has just added, which no lane, preview or voice has seen. */
    void withdrawWebSamples (size_t bankSize);

    // Native documents: the song together with the samples it needs (project files and the host state).
    juce::var buildNativeDocument();
    bool loadNativeDocument (const juce::var& document, juce::String& error);
    /** Writes the native document to the file; when it cannot, `why` (when given) says why. */
    bool saveDocumentToFile (const juce::File& file, juce::String* why = nullptr);

    /** Whether the page has sent a song (which the host state then carries). */
    bool hasDocument();
    /** Forgets the page's documents and the sample bank, for a song that comes from elsewhere. With the
        project lock held. */
    void forgetDocuments();

    // With the project lock held.
    const juce::var& storedDocument() const noexcept { return storedWebProject; }
    const juce::var& pendingDocument() const noexcept { return pendingWebProject; }
    const std::vector<SampleBankEntry>& bank() const noexcept { return sampleBank; }
    int64_t bankCharacters() const noexcept { return bankCharacterTotal; }

    /** Raised each time the song is replaced rather than edited; requests of an older epoch are stale. */
    std::atomic<int64_t> epoch{0};

private:
    // Verbs of nativeCommand (bridge/Command*.cpp, bridge/SceneQueue.cpp); each throws its Spanish refusal.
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

    // With the project lock held.
    juce::var projectToWeb();
    void disarmSceneQueue();
    bool switchAwaitsAdoption() const;
    /** The decoded sample of the bank entry with this asset id (listed or not), or null. */
    const Sample* findBankSample (const juce::String& assetId) const;
    /** The native lane that sounds the document lane with this id, or -1; `documentHasLanes` tells whether
        the song's document has a lane array at all. */
    int nativeLaneForWebLane (int32_t laneId, int32_t missingId, bool& documentHasLanes);

    SessionLocks& locks;
    ProjectEdits& edits;
    SampleStore& samples;
    AudioEngine& engine;
    const bool standalone;
    const juce::String hostName;

    juce::var storedWebProject;
    juce::var pendingWebProject;
    std::vector<SampleBankEntry> sampleBank;
    int64_t bankCharacterTotal = 0;
    int64_t queueCounter = 0;

    friend struct WebBridgeTestAccess;
};

} // namespace tembrel
