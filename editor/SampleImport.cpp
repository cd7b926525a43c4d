/*
 * Answers the web view's requests for /import by putting the request body into the sample bank.
 * Query parameters give the asset id, name, target instrument and epoch, and the body bytes become
 * a SharedBytes record. The processor's "bankPut" command runs on that record. Its value or
 * failure text comes back as a JSON object with "ok" and "value" or "error". Any other path yields
 * nothing, so the request is left for other handlers.
 */
#include "SampleImport.h"

#include "bridge/JsonObjects.h"
#include "bridge/WebDocumentKeys.h"
#include "engine/JsonText.h"

#include <exception>

namespace tembrel::sampleImport
{
std::optional<web::WebBrowserComponent::Resource> answer (TembrelProcessor& processor, const juce::String& path,
                                                          const web::WebBrowserComponent::RequestBody& body)
{
    // Only the path before the query string is compared.
    if (path.upToFirstOccurrenceOf ("?", false, false) != "/import")
        return std::nullopt;

    // A fixed scheme and host are added only so juce::URL can split the query into names and
    // values.
    const juce::URL address ("http://page" + path);
    const auto names = address.getParameterNames();
    const auto values = address.getParameterValues();
    const auto parameter = [&] (const char* name, const juce::String& fallback = {})
    {
        const auto index = names.indexOf (name);
        // A missing parameter gives the fallback; with duplicate names, the first one wins.
        return index >= 0 ? values[index] : fallback;
    };

    const auto& k = webKeys();
    auto* record = new juce::DynamicObject();
    record->setProperty (k.assetId, parameter ("assetId"));
    record->setProperty (k.name, parameter ("name", juce::String::fromUTF8 (u8"Muestra")));
    record->setProperty (k.targetInst, parameter ("targetInst", "shaker"));
    // The body's own block where the web view lets it be kept, else one copy; an incomplete body is none.
    auto file = body.complete ? body.kept : nullptr;
    if (file == nullptr)
    {
        file = new SharedBytes();
        if (body.complete)
            file->bytes.assign (reinterpret_cast<const std::uint8_t*> (body.data),
                                reinterpret_cast<const std::uint8_t*> (body.data) + body.size);
    }
    record->setProperty (k.file, juce::var (file.get()));
    const auto epoch = parameter ("epoch", "-1").getLargeIntValue();

    juce::var reply;
    try
    {
        reply = makeObject ({{"ok", true}, {"value", processor.nativeCommand ("bankPut", juce::var (record), epoch)}});
    }
    catch (const std::exception& failure)
    {
        // A throwing command still gets a reply, carrying the exception text as its error.
        reply = makeObject ({{"ok", false}, {"error", juce::String::fromUTF8 (failure.what())}});
    }

    const auto text = toJsonText (reply);
    web::WebBrowserComponent::Resource resource;
    const auto* bytes = reinterpret_cast<const std::byte*> (text.toRawUTF8());
    // The length is the UTF-8 byte count, which differs from the character count for non-ASCII
    // text.
    resource.data.assign (bytes, bytes + text.getNumBytesAsUTF8());
    resource.mimeType = "application/json";
    return resource;
}
} // namespace tembrel::sampleImport
