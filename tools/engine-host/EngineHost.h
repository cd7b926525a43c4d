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
        {"id", "ok": true, "value"} or {"id", "ok": false, "error"}, single-line JSON. Every line gets a
        reply, a blank one, one holding a NUL byte or one that is not UTF-8 a refusal. The line's bytes
        are the host's to change: a state chunk is decoded where its text lies. */
    juce::String handleLine (char* bytes, size_t size);

    /** A POST request of the page, as the editor answers it: the reply line
        {"id", "ok": true, "value": {"status", "mimeType", "text"}}, with status 404 and no text when the
        editor answers nothing. `complete` false: the body was over the limit and is not given. */
    juce::String handlePost (int64_t id, const juce::String& path, const void* body, size_t size, bool complete);

    TembrelProcessor& processor() noexcept { return *engine; }
    int blockSize() const noexcept { return block; }

    /** Frames rendered since the host started; the next render starts here. */
    int64_t framesRendered = 0;

    /** The base64 text of a "host.setState" request, left in the request line rather than copied into
        its data (a state chunk's text is most of a line of up to 180 MB); the verb may change it. */
    struct LineText
    {
        char* text = nullptr;
        size_t size = 0;
    };
    LineText stateText;

    /** A verb of the host's own; throws an exception whose text is the reply's error. */
    using Verb = juce::var (*) (EngineHost&, const juce::var& data);

    /** Registers a verb (from a static object of the file that defines it). */
    struct Registration
    {
        Registration (const char* command, Verb verb);
    };

private:
    juce::String handleRequest (char* utf8, size_t size);
    /** The request of a line, a "host.setState" chunk's text left in the line as `stateText`. */
    bool parseRequest (char* utf8, size_t size, juce::var& request, juce::String& error);
    juce::var run (const juce::String& command, const juce::var& data, int64_t epoch);

    std::unique_ptr<TembrelProcessor> engine;
    int block;
};
