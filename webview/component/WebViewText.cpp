#include "WebViewText.h"

#include "../../engine/NestingLimits.h"

namespace tembrel::web
{

juce::String javascriptStringLiteral (const juce::String& text)
{
    juce::String out;
    out.preallocateBytes (text.getNumBytesAsUTF8() + 16);
    out << '"';
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case '"':
                out << "\\\"";
                break;
            case '\\':
                out << "\\\\";
                break;
            case '\n':
                out << "\\n";
                break;
            case '\r':
                out << "\\r";
                break;
            case '\t':
                out << "\\t";
                break;
            case '<':
                out << "\\u003C";
                break;
            default:
                if (c < 0x20 || c == 0x7f || c == 0x2028 || c == 0x2029)
                    out << "\\u" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 4);
                else
                    out += juce::String::charToString (c);
                break;
        }
    }
    out << '"';
    return out;
}

juce::String pageJson (const juce::var& value)
{
    const auto text = juce::JSON::toString (value, true);
    juce::String out;
    out.preallocateBytes (text.getNumBytesAsUTF8());
    bool inString = false;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (inString)
        {
            if (c == '\\')
            {
                const auto escaped = p.getAndAdvance();
                if (escaped == 'a')
                    out << "\\u0007";
                else
                    out << '\\' << juce::String::charToString (escaped);
                continue;
            }
            if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == 'u' && juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII ("ndefined"), 8) == 0)
        {
            p += 8;
            out << "null";
            continue;
        }
        out += juce::String::charToString (c);
    }
    return out;
}

juce::String emitByBackendScript (const juce::String& eventId, const juce::String& jsonText)
{
    return "window.__JUCE__.backend.emitByBackend(" + javascriptStringLiteral (eventId) + ", " +
           javascriptStringLiteral (jsonText) + ");";
}

std::optional<juce::String> resourcePathFromAddress (const juce::String& address)
{
    const juce::String root ("juce://juce.backend/");
    if (!address.startsWith (root))
        return std::nullopt;
    return address.substring (root.length() - 1);
}

std::optional<PageEvent> parsePageEvent (const juce::String& jsonText)
{
    juce::var message;
    if (!parseJsonLimited (jsonText, message) || !message.isObject())
        return std::nullopt;
    const auto& eventId = message["eventId"];
    if (!eventId.isString())
        return std::nullopt;
    return PageEvent{eventId.toString(), message["payload"]};
}

std::optional<juce::var> parseScriptValue (const juce::String& jsonText)
{
    if (jsonText.isEmpty())
        return juce::var();
    juce::var wrapped;
    if (!parseJsonLimited ("[" + jsonText + "]", wrapped) || !wrapped.isArray() || wrapped.size() != 1)
        return std::nullopt;
    return wrapped[0];
}

} // namespace tembrel::web
