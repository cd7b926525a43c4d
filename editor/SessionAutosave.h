#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>

namespace tembrel
{
/** Keeps the standalone program's session in its settings file while it runs, so that a crash, a kill or a power
    loss loses at most the last few seconds: a cheap check on the message thread notices that the song or a
    parameter changed, and once the edits pause (or some seconds into a long run of them) a thread of its own asks
    the processor for its state and writes the settings file whole (temporary file, renamed over the old one),
    under the key JUCE's standalone window reads it from. The audio thread is never involved.

    Every failed write is said in the page, through the processor's notice; the next write that succeeds withdraws
    it. The writer thread holds no pointer to a processor once a write is done; `pause` waits for a write under
    way, so the window may delete its processor. */
class SessionAutosave : private juce::Timer, private juce::Thread
{
public:
    static constexpr const char* stateKey = "filterState";
    static constexpr int checkIntervalMs = 500;
    static constexpr int quietMs = 2000;
    static constexpr int longestDelayMs = 10000;

    /** `currentProcessor` gives the window's processor of the moment (it changes when the song is reset). */
    SessionAutosave (juce::PropertiesFile& settings, std::function<juce::AudioProcessor*()> currentProcessor);
    ~SessionAutosave() override;

    /** Starts watching, with a first write at once: a settings folder that cannot be written is said at start. */
    void start();

    /** Waits for a write under way (at most `limitMs`) and keeps new ones from starting until `resume`. False when
        the write did not end within the limit. */
    bool pause (int limitMs = 120000);
    void resume();

    /** At quit, on the message thread: the state goes into the settings (as JUCE's window puts it there) and the
        file is written at once. Empty on success, else the failure's Spanish sentence. */
    juce::String writeNow();

    /** Writes the settings as they are (after the window has added its last values), when they changed since the
        last write. Empty on success or when nothing changed. */
    juce::String writeIfNeeded();

    /** Writes the settings with `state` as the song; the failure's sentence, or empty. Any thread. */
    static juce::String writeSettings (const juce::File& file, juce::StringPairArray values, juce::MemoryBlock state);

private:
    struct Fingerprint
    {
        juce::AudioProcessor* processor = nullptr;
        uint64_t changes = 0;
        juce::Array<float> parameters;
        bool operator== (const Fingerprint& other) const;
    };

    juce::PropertiesFile& settings;
    std::function<juce::AudioProcessor*()> currentProcessor;

    // Message thread only.
    Fingerprint seen;
    bool dirty = false, paused = false, failedLast = false;
    juce::uint32 firstChangeAt = 0, lastChangeAt = 0;

    // Handed between the message thread and the writer.
    juce::CriticalSection jobLock;
    juce::AudioProcessor* jobProcessor = nullptr;
    juce::StringPairArray jobValues;
    juce::String jobResult;
    std::atomic<bool> busy{false}, resultReady{false};
    juce::WaitableEvent jobDone{true};

    Fingerprint fingerprint (juce::AudioProcessor* processor) const;
    juce::StringPairArray settingsWithoutState();
    void startWrite (juce::AudioProcessor* processor);
    void takeResult();
    void tell (juce::AudioProcessor* processor, const juce::String& text);
    void timerCallback() override;
    void run() override;

    JUCE_DECLARE_NON_COPYABLE (SessionAutosave)
};
} // namespace tembrel
