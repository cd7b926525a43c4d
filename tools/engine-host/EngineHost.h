#pragma once

#include "plugin/TembrelProcessor.h"

#include <memory>

/** The processor as the standalone wrapper makes it, prepared at 48 kHz, driven by page-link requests
    instead of a device and a web view. Requests go to nativeCommand, except the host's own verbs. */
class EngineHost
{
public:
    static constexpr double sampleRate = 48000.0;

    explicit EngineHost (int blockSize);
    ~EngineHost();

    /** One request line in the page link's envelope {"id", "command", "data", "epoch"}; the reply line
        {"id", "ok": true, "value"} or {"id", "ok": false, "error"}, single-line JSON. */
    juce::String handleLine (const juce::String& line);

    /** The same for the raw bytes of a line: every line gets a reply, a blank one, one holding a NUL byte
        or one that is not UTF-8 a refusal. */
    juce::String handleLine (const char* bytes, size_t size);

    TembrelProcessor& processor() noexcept { return *engine; }
    int blockSize() const noexcept { return block; }

    /** Frames rendered since the host started; the next render starts here. */
    int64_t framesRendered = 0;

    /** A verb of the host's own; throws an exception whose text is the reply's error. */
    using Verb = juce::var (*) (EngineHost&, const juce::var& data);

    /** Registers a verb (from a static object of the file that defines it). */
    struct Registration
    {
        Registration (const char* command, Verb verb);
    };

private:
    juce::String handleRequest (const char* utf8, size_t size);
    juce::var run (const juce::String& command, const juce::var& data, int64_t epoch);

    std::unique_ptr<TembrelProcessor> engine;
    int block;
};
