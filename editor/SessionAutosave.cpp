/*
 * Keeps the session saved without blocking the message thread. The timer on the message thread
 * compares a cheap fingerprint of the current processor with the last one seen. Once the edits
 * have been quiet for quietMs, or have kept coming for longestDelayMs, it hands the processor and
 * the other settings to the writer thread. The writer gets the state, writes the file, and leaves
 * the failure text under jobLock for the next tick or pause to announce. jobDone is signalled
 * whenever no write is under way. writeNow and writeIfNeeded write on the calling thread at quit.
 */
#include "SessionAutosave.h"

#include "../plugin/TembrelProcessor.h"
#include "SettingsWrite.h"

namespace
{
juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

namespace tembrel
{
bool SessionAutosave::Fingerprint::operator== (const Fingerprint& other) const
{
    return processor == other.processor && changes == other.changes && parameters == other.parameters;
}

SessionAutosave::SessionAutosave (juce::PropertiesFile& settingsToWrite,
                                  std::function<juce::AudioProcessor*()> processorOfTheMoment)
    : juce::Thread ("session autosave"), settings (settingsToWrite), currentProcessor (std::move (processorOfTheMoment))
{
    // No write is under way yet, so a pause before the first write returns at once.
    jobDone.signal();
}

SessionAutosave::~SessionAutosave()
{
    stopTimer();
    signalThreadShouldExit();
    notify();
    // The thread gets up to two minutes, the same as pause's default, so a slow write can finish.
    stopThread (120000);
}

void SessionAutosave::start()
{
    seen = fingerprint (currentProcessor());
    dirty = true;
    // Backdating both times makes the first tick's longest-delay test pass: now - firstChangeAt is
    // exactly 10000, so the first write starts at once.
    firstChangeAt = lastChangeAt = juce::Time::getMillisecondCounter() - (juce::uint32) longestDelayMs;
    // Below the message thread and far below the audio thread: the write waits, they do not.
    startThread (juce::Thread::Priority::background);
    startTimer (checkIntervalMs);
    // The first tick runs now rather than 500 ms later.
    timerCallback();
}

// The song's publications and the parameters' values: a few loads, nothing serialised.
SessionAutosave::Fingerprint SessionAutosave::fingerprint (juce::AudioProcessor* processor) const
{
    Fingerprint f;
    f.processor = processor;
    if (auto* tembrel = dynamic_cast<TembrelProcessor*> (processor))
        f.changes = tembrel->edits.changeCount();
    if (processor != nullptr)
        for (auto* parameter : processor->getParameters())
            f.parameters.add (parameter->getValue());
    return f;
}

juce::StringPairArray SessionAutosave::settingsWithoutState()
{
    const juce::ScopedLock lock (settings.getLock());
    auto values = settings.getAllProperties();
    // The writer adds a fresh state under this key, so the old base64 text is not copied along.
    values.remove (stateKey);
    return values;
}

void SessionAutosave::timerCallback()
{
    // A finished write's result is announced before a new write may start.
    takeResult();

    auto* processor = currentProcessor();
    const auto now = juce::Time::getMillisecondCounter();
    if (auto f = fingerprint (processor); !(f == seen))
    {
        seen = std::move (f);
        // firstChangeAt marks only the first change of a run. With edits every second from t=0,
        // lastChangeAt never gets 2 s old, but at t=10 s now - firstChangeAt reaches 10000 and a
        // write starts.
        if (!dirty)
            firstChangeAt = now;
        dirty = true;
        lastChangeAt = now;
    }

    // busy keeps to one write at a time. Unsigned subtraction keeps the elapsed times right across
    // the millisecond counter's wrap.
    if (dirty && !paused && !busy.load() && processor != nullptr &&
        (now - lastChangeAt >= (juce::uint32) quietMs || now - firstChangeAt >= (juce::uint32) longestDelayMs))
    {
        // dirty is cleared before the write, so changes made during it start a new run.
        dirty = false;
        startWrite (processor);
    }
}

void SessionAutosave::startWrite (juce::AudioProcessor* processor)
{
    {
        const juce::ScopedLock lock (jobLock);
        jobProcessor = processor;
        jobValues = settingsWithoutState();
    }
    // Reset before busy is set, so a pause from here on waits for this write.
    jobDone.reset();
    busy = true;
    notify();
}

void SessionAutosave::run()
{
    while (!threadShouldExit())
    {
        wait (-1);
        juce::AudioProcessor* processor = nullptr;
        juce::StringPairArray values;
        {
            const juce::ScopedLock lock (jobLock);
            // Swapping leaves jobProcessor null, so the writer holds no processor once a job is
            // taken. A wake with no job, such as the destructor's, sees null and loops to the exit
            // check.
            std::swap (processor, jobProcessor);
            std::swap (values, jobValues);
        }
        if (processor == nullptr)
            continue;

        juce::MemoryBlock state;
        if (auto* tembrel = dynamic_cast<TembrelProcessor*> (processor))
            tembrel->getStateInformationAside (state);
        else
            processor->getStateInformation (state);
        auto failure = writeSettings (settings.getFile(), std::move (values), std::move (state));
        {
            const juce::ScopedLock lock (jobLock);
            jobResult = std::move (failure);
        }
        // The result is flagged before jobDone is signalled, so a pause that wakes finds it in
        // takeResult.
        resultReady = true;
        busy = false;
        jobDone.signal();
    }
}

void SessionAutosave::takeResult()
{
    // exchange takes each result once only.
    if (!resultReady.exchange (false))
        return;
    juce::String failure;
    {
        const juce::ScopedLock lock (jobLock);
        failure = std::move (jobResult);
    }
    if (failure.isNotEmpty())
    {
        // Tried again with the next change (a disk that stays full is not written to twice a second) and at quit.
        tell (currentProcessor(), failure + text (" El archivo anterior sigue intacto; se volverá a intentar con el "
                                                  "próximo cambio."));
    }
    else if (failedLast)
        tell (currentProcessor(), {});
    failedLast = failure.isNotEmpty();
}

void SessionAutosave::tell (juce::AudioProcessor* processor, const juce::String& message)
{
    if (auto* tembrel = dynamic_cast<TembrelProcessor*> (processor))
        tembrel->edits.announce (message);
}

bool SessionAutosave::pause (int limitMs)
{
    paused = true;
    const bool idle = jobDone.wait (limitMs);
    takeResult();
    return idle;
}

void SessionAutosave::resume()
{
    paused = false;
    // An empty fingerprint never matches, so the next tick marks a change and writes after quietMs
    // of quiet, even if the processor was replaced meanwhile.
    seen = {};
    if (!isTimerRunning())
        startTimer (checkIntervalMs);
}

juce::String SessionAutosave::writeSettings (const juce::File& file, juce::StringPairArray values,
                                             juce::MemoryBlock state)
{
    values.set (stateKey, state.toBase64Encoding());
    // The base64 text already holds the bytes; this frees them before the file is written.
    state.reset();
    return writeSettingsFile (file, values);
}

juce::String SessionAutosave::writeNow()
{
    // paused stays set, and the timer is stopped below, so no autosave runs after this write.
    if (!pause())
        return text ("No se pudo guardar la sesión en ") + settings.getFile().getFullPathName() +
               text (": la escritura anterior no terminó.");
    stopTimer();

    auto* processor = currentProcessor();
    if (processor == nullptr)
        return {};
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    settings.setValue (stateKey, state.toBase64Encoding());
    state.reset();
    settings.setNeedsToBeSaved (true);
    return writeIfNeeded();
}

juce::String SessionAutosave::writeIfNeeded()
{
    if (!settings.needsToBeSaved())
        return {};
    juce::StringPairArray values;
    {
        const juce::ScopedLock lock (settings.getLock());
        values = settings.getAllProperties();
    }
    auto failure = writeSettingsFile (settings.getFile(), values);
    if (failure.isEmpty())
        settings.setNeedsToBeSaved (false);
    return failure;
}
} // namespace tembrel
