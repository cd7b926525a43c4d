/*
 * Wraps one engine processor, created as a standalone plugin and prepared for stereo output at the
 * given block size, and answers JSON request lines for it. handleLine refuses lines holding a NUL
 * byte or broken UTF-8. handleRequest parses the line, runs its command and wraps either the value
 * or the thrown error in a reply carrying the request's id. Verbs registered through Registration
 * come before the engine's own commands, and those not starting with "host." first ask the
 * engine's context command whether the epoch is stale. stateText points into the line only while
 * one request runs.
 */
#include "EngineHost.h"

#include "bridge/JsonObjects.h"
#include "bridge/WebDocumentReading.h"
#include "editor/SampleImport.h"
#include "engine/JsonText.h"
#include "engine/NestingLimits.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace
{
// A function-local static, so Registration objects built during static initialisation of any file
// find the map already constructed.
std::map<juce::String, EngineHost::Verb>& hostVerbs()
{
    static std::map<juce::String, EngineHost::Verb> verbs;
    return verbs;
}

/** The request's epoch, -1 when it carries none. */
int64_t requestEpoch (const juce::var& request)
{
    // Whole numbers are taken as they are. A double is truncated toward zero and clamped to ±9e18
    // to keep the cast within int64 range, so 12.9 gives 12. NaN, infinity, text or a missing
    // member give -1.
    const auto* epoch = tembrel::findMember (request, "epoch");
    if (epoch == nullptr || epoch->isInt() || epoch->isInt64())
        return epoch == nullptr ? -1 : (int64_t) static_cast<juce::int64> (*epoch);
    if (!epoch->isDouble())
        return -1;
    const auto value = (double) *epoch;
    if (!std::isfinite (value))
        return -1;
    return (int64_t) juce::jlimit (-9.0e18, 9.0e18, std::trunc (value));
}
} // namespace

// Registering a command a second time replaces the earlier verb.
EngineHost::Registration::Registration (const char* command, Verb verb) { hostVerbs()[command] = verb; }

EngineHost::EngineHost (int blockSize) : block (blockSize)
{
    // The wrapper type is set only for this creation and reset at once, so later processors are
    // not marked standalone.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    engine.reset (static_cast<TembrelProcessor*> (createPluginFilter()));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    engine->setPlayConfigDetails (0, 2, sampleRate, block);
    engine->prepareToPlay (sampleRate, block);
}

EngineHost::~EngineHost() { engine->releaseResources(); }

juce::var EngineHost::run (const juce::String& command, const juce::var& data, int64_t epoch)
{
    const auto verb = hostVerbs().find (command);
    if (verb != hostVerbs().end())
    {
        // The page's file verbs pass the staleness test first, as in the editor.
        if (!command.startsWith ("host."))
        {
            // A stale answer is returned as the reply, and the verb does not run.
            const auto probe = engine->nativeCommand ("context", {}, epoch);
            if (static_cast<bool> (probe.getProperty ("stale", false)))
                return probe;
        }
        return verb->second (*this, data);
    }
    return engine->nativeCommand (command, data, epoch);
}

juce::String EngineHost::handleLine (char* bytes, size_t size)
{
    // juce::String ends at a NUL byte and guesses at broken UTF-8: such a line is refused whole.
    const auto* nul = static_cast<const char*> (std::memchr (bytes, 0, size));
    // The length is capped at INT_MAX to fit the int parameter. A NUL anywhere in the line refuses
    // it, even when the text before the NUL is valid.
    if (nul != nullptr || !juce::CharPointer_UTF8::isValidString (bytes, (int) juce::jmin (size, (size_t) INT_MAX)))
        return tembrel::toJsonText (tembrel::makeObject (
            {{"id", {}},
             {"ok", false},
             {"error", juce::String::fromUTF8 (nul != nullptr ? u8"Petición inválida: contiene un carácter nulo"
                                                              : u8"Petición inválida: el texto no es UTF-8")}}));
    // Read in place: a sample's request is 35 MB of text.
    return handleRequest (bytes, size);
}

bool EngineHost::parseRequest (char* utf8, size_t size, juce::var& request, juce::String& error)
{
    // Texts this long are left in the line; each stands in the request as an object of its own.
    constexpr size_t longText = 65536;
    std::vector<std::pair<juce::var, LineText>> leftInLine;
    const tembrel::LongTexts longTexts{longText, [&leftInLine] (char* text, size_t textSize)
                                       {
                                           juce::var standIn (new juce::DynamicObject());
                                           leftInLine.push_back ({standIn, {text, textSize}});
                                           return standIn;
                                       }};
    if (!tembrel::parseJsonText (utf8, size, request, error, tembrel::maxNesting, longTexts))
        return false;
    if (leftInLine.empty())
        return true;

    const auto* data = tembrel::findMember (request, "data");
    const auto* base64 = data != nullptr ? tembrel::findMember (*data, "base64") : nullptr;
    if (leftInLine.size() == 1 && tembrel::getText (request, "command") == "host.setState" && base64 != nullptr &&
        base64->getDynamicObject() == leftInLine.front().first.getDynamicObject())
    {
        // Points into the caller's buffer, so it is valid only until handleRequest returns, and
        // handleRequest clears it then.
        stateText = leftInLine.front().second;
        return true;
    }
    // Any other request takes its texts as texts.
    request = juce::var();
    return tembrel::parseJsonLimited (utf8, size, request, error);
}

juce::String EngineHost::handleRequest (char* utf8, size_t size)
{
    juce::var request, id;
    juce::var reply;
    // Cleared before parsing so a text kept by an earlier request is never seen by this one.
    stateText = {};

    try
    {
        juce::String error;
        if (!parseRequest (utf8, size, request, error))
            throw std::runtime_error (error.toStdString());
        if (!request.getDynamicObject())
            throw std::runtime_error (u8"Petición inválida");

        // The id is read before running, so an error thrown by the command still carries it. A
        // parse error replies with a void id.
        id = request["id"];
        auto value = run (tembrel::getText (request, "command"), request["data"], requestEpoch (request));
        reply = tembrel::makeObject ({{"id", id}, {"ok", true}, {"value", std::move (value)}});
    }
    catch (const std::exception& failure)
    {
        reply = tembrel::makeObject ({{"id", id}, {"ok", false}, {"error", juce::String::fromUTF8 (failure.what())}});
    }
    stateText = {};
    return tembrel::toJsonText (reply);
}

// The body reaches the import only when complete. An incomplete post is passed with size 0. With
// no answer, the reply is status 404 with an empty mime type and text.
juce::String EngineHost::handlePost (int64_t id, const juce::String& path, const void* body, size_t size, bool complete)
{
    const auto answer = tembrel::sampleImport::answer (
        *engine, path, {static_cast<const std::byte*> (body), complete ? size : 0, complete, nullptr});
    const auto text = answer.has_value() ? juce::String::fromUTF8 (reinterpret_cast<const char*> (answer->data.data()),
                                                                   (int) answer->data.size())
                                         : juce::String();
    const auto value = tembrel::makeObject ({{"status", answer.has_value() ? 200 : 404},
                                             {"mimeType", answer.has_value() ? answer->mimeType : juce::String()},
                                             {"text", text}});
    return tembrel::toJsonText (tembrel::makeObject ({{"id", (juce::int64) id}, {"ok", true}, {"value", value}}));
}
