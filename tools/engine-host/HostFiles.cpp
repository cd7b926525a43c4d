#include "EngineHost.h"

#include "bridge/Base64Decoding.h"
#include "bridge/JsonObjects.h"
#include "bridge/WebDocumentReading.h"
#include "editor/FileActions.h"
#include "engine/LargePages.h"

#include <climits>

// The editor's file actions by path, without dialogs: "save", "open", "exportMidi", "exportWav" with
// {"path"} reply exactly as the editor does. "host.getState" and "host.setState" move the host state chunk
// as base64 text; a chunk the processor refuses (or ignores) is a failed reply with the reason.

namespace
{
/** A "dialog" that answers at once with the file the request named. */
class ChosenFile final : public tembrel::FileDialog
{
public:
    explicit ChosenFile (juce::File f) : file (std::move (f)) {}
    void launch (int, Callback callback) override { callback (file); }

private:
    juce::File file;
};

/** The editor's side of the file actions, with the reply kept for the request line. */
class ActionHost final : public tembrel::FileActions::Host
{
public:
    explicit ActionHost (TembrelProcessor& p) : processor (p) {}

    bool saveDocumentToFile (const juce::File& f, juce::String& why) override
    {
        return processor.saveDocumentToFile (f, &why);
    }
    bool loadProjectFromFile (const juce::File& f, juce::String& e) override
    {
        return processor.loadProjectFromFile (f, e);
    }
    bool writeMidiFile (const juce::File& f, juce::String& why) override { return processor.writeMidiFile (f, &why); }
    bool renderWavFile (const juce::File& f, juce::String& e) override { return processor.renderWavFile (f, e); }
    juce::String leftOutOfProjectFile() override { return processor.leftOutOfProjectFile(); }
    // The dialog answers at once: nothing to tell.
    void fileDialogChanged (int, bool) override {}
    juce::String songName() override { return processor.bridge.songName(); }
    juce::var hello() override { return processor.nativeCommand ("hello", {}, -1); }

    void sendReply (int, bool ok, const juce::var& payload) override
    {
        succeeded = ok;
        reply = payload;
    }

    TembrelProcessor& processor;
    bool succeeded = false;
    juce::var reply;
};

juce::File requestedFile (const juce::var& data)
{
    const auto path = tembrel::getText (data, "path");
    if (!juce::File::isAbsolutePath (path))
        throw std::runtime_error (u8"Ruta de archivo inválida");
    return juce::File (path);
}

template <const char* command> juce::var fileVerb (EngineHost& host, const juce::var& data)
{
    const auto file = requestedFile (data);
    ActionHost actionHost (host.processor());
    {
        tembrel::FileActions actions (actionHost, [file] (const tembrel::FileDialog::Settings&)
                                      { return std::make_unique<ChosenFile> (file); });
        actions.fileAction (0, command, data);
    }
    if (!actionHost.succeeded)
        throw std::runtime_error (actionHost.reply.toString().toStdString());
    return actionHost.reply;
}

juce::var getState (EngineHost& host, const juce::var&)
{
    juce::MemoryBlock chunk;
    host.processor().getStateInformation (chunk);
    return tembrel::makeObject ({{"base64", juce::Base64::toBase64 (chunk.getData(), chunk.getSize())}});
}

juce::var setState (EngineHost& host, const juce::var& data)
{
    // The chunk is decoded where its text lies, in the request line or in a buffer of its own, and the
    // restore reads the native document in the chunk's bytes: restoring a chunk of 127 MB never holds its
    // text twice.
    tembrel::LargeVector<uint8_t> decoded;
    char* chunk = nullptr;
    size_t chunkSize = 0;
    if (host.stateText.text != nullptr)
    {
        if (!tembrel::decodeBase64InPlace (host.stateText.text, host.stateText.size, chunkSize))
            throw std::runtime_error (u8"Estado inválido");
        chunk = host.stateText.text;
        tembrel::givePagesBack (chunk + chunkSize, chunk + host.stateText.size);
    }
    else
    {
        if (!tembrel::decodeBase64 (tembrel::getText (data, "base64"), decoded))
            throw std::runtime_error (u8"Estado inválido");
        chunk = reinterpret_cast<char*> (decoded.data());
        chunkSize = decoded.size();
    }

    auto& processor = host.processor();
    juce::String error;
    if (chunkSize > (size_t) INT_MAX || !processor.restoreStateChunkInPlace (chunk, (int) chunkSize, error))
        throw std::runtime_error (error.isNotEmpty() ? error.toStdString() : std::string (u8"Estado inválido"));
    // The sample reload that follows a restore runs as a message; there is no message loop here.
    processor.handleUpdateNowIfNeeded();
    return tembrel::makeObject (
        {{"epoch", (juce::int64) processor.bridge.epoch.load()}, {"status", processor.statusText()}});
}

constexpr char save[] = "save";
constexpr char open[] = "open";
constexpr char exportMidi[] = "exportMidi";
constexpr char exportWav[] = "exportWav";

const EngineHost::Registration saveVerb{save, fileVerb<save>};
const EngineHost::Registration openVerb{open, fileVerb<open>};
const EngineHost::Registration midiVerb{exportMidi, fileVerb<exportMidi>};
const EngineHost::Registration wavVerb{exportWav, fileVerb<exportWav>};
const EngineHost::Registration getStateVerb{"host.getState", getState};
const EngineHost::Registration setStateVerb{"host.setState", setState};
} // namespace
