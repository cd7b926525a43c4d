/*
 * Builds the text that passes between the native side and the page: JSON written from a juce::var,
 * JavaScript string literals and the emitByBackend script that carries an event, plus parsers for
 * what the page sends back. One JsonWriter serves both pageJson and emitEventScript. The Sink it
 * writes to decides whether the output lands as it is or escaped for a double-quoted literal, so
 * emitEventScript builds its script in one buffer without a separate JSON string. Text is put
 * together as UTF-8 in a std::string and becomes a juce::String only at the end.
 */
#include "WebViewText.h"

#include "../../engine/NestingLimits.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace tembrel::web
{

namespace
{
    constexpr char hexDigits[] = "0123456789abcdef";

    /** Where text is written: as it is, or escaped on the fly for the inside of a double-quoted JavaScript
        string literal. JSON text is printable ASCII, so inside a literal only quotes, backslashes and "<" (which
        could close a script element) need escapes. */
    template <bool insideLiteral>
    struct Sink
    {
        std::string& out;

        // Inside a literal, a quote or backslash gets a backslash in front of it, and "<" is
        // replaced whole. JsonWriter emits only printable ASCII, so no other character needs
        // handling here.
        void put (char c)
        {
            if constexpr (insideLiteral)
            {
                if (c == '"' || c == '\\')
                {
                    out += '\\';
                }
                else if (c == '<')
                {
                    out += "\\u003C";
                    return;
                }
            }
            out += c;
        }

        void put (std::string_view text)
        {
            if constexpr (insideLiteral)
            {
                for (const auto c : text)
                    put (c);
            }
            else
            {
                out.append (text);
            }
        }
    };

    template <typename Out>
    void putUnitEscape (Out& out, unsigned int unit)
    {
        const char escape[] = {'\\',
                               'u',
                               hexDigits[(unit >> 12) & 15],
                               hexDigits[(unit >> 8) & 15],
                               hexDigits[(unit >> 4) & 15],
                               hexDigits[unit & 15]};
        out.put (std::string_view (escape, sizeof (escape)));
    }

    /** JSON that JSON.parse reads back to the same value, in one pass: every character outside printable ASCII
        escaped (astral ones as surrogate pairs), non-finite numbers and values JSON cannot hold as null. */
    template <typename Out>
    class JsonWriter
    {
    public:
        explicit JsonWriter (Out& o) : out (o) {}

        // Each kind of var is tested in turn. An infinite or NaN double, a void var and anything
        // else that matches no test all fall through to the final "null".
        void write (const juce::var& v)
        {
            if (v.isString())
                writeString (v.toString());
            else if (v.isBool())
                out.put (static_cast<bool> (v) ? std::string_view ("true") : std::string_view ("false"));
            else if (v.isInt())
                writeNumber (static_cast<int> (v));
            else if (v.isInt64())
                writeNumber (static_cast<juce::int64> (v));
            else if (v.isDouble() && std::isfinite (static_cast<double> (v)))
                writeNumber (static_cast<double> (v));
            else if (const auto* array = v.getArray())
                writeArray (*array);
            else if (auto* object = v.getDynamicObject())
                writeObject (*object);
            else
                out.put (std::string_view ("null"));
        }

    private:
        Out& out;

        template <typename Number>
        void writeNumber (Number n)
        {
            // 32 bytes hold any int, any int64 and any shortest double form from to_chars, so
            // result.ptr marks the end of the digits.
            char buffer[32];
            const auto result = std::to_chars (buffer, buffer + sizeof (buffer), n);
            out.put (std::string_view (buffer, static_cast<size_t> (result.ptr - buffer)));
        }

        void writeString (const juce::String& text)
        {
            out.put ('"');
            for (auto p = text.getCharPointer(); !p.isEmpty();)
            {
                // getAndAdvance yields a whole code point, so an astral character arrives as one
                // value above 0xFFFF.
                const auto c = static_cast<unsigned int> (p.getAndAdvance());
                switch (c)
                {
                    case '"':
                        out.put (std::string_view ("\\\""));
                        break;
                    case '\\':
                        out.put (std::string_view ("\\\\"));
                        break;
                    case '\n':
                        out.put (std::string_view ("\\n"));
                        break;
                    case '\r':
                        out.put (std::string_view ("\\r"));
                        break;
                    case '\t':
                        out.put (std::string_view ("\\t"));
                        break;
                    default:
                        if (c >= 0x20 && c < 0x7f)
                        {
                            out.put (static_cast<char> (c));
                        }
                        else if (c >= 0x10000)
                        {
                            putUnitEscape (out, 0xd800u + ((c - 0x10000u) >> 10));
                            putUnitEscape (out, 0xdc00u + ((c - 0x10000u) & 0x3ffu));
                        }
                        else
                        {
                            // The remaining control characters, DEL and every other code point up
                            // to 0xFFFF go out as one escape each.
                            putUnitEscape (out, c);
                        }
                        break;
                }
            }
            out.put ('"');
        }

        void writeArray (const juce::Array<juce::var>& array)
        {
            out.put ('[');
            for (int i = 0; i < array.size(); ++i)
            {
                if (i > 0)
                    out.put (std::string_view (", "));
                write (array.getReference (i));
            }
            out.put (']');
        }

        void writeObject (juce::DynamicObject& object)
        {
            // Properties are written in the object's own stored order, each name escaped like any
            // other string.
            const auto& properties = object.getProperties();
            out.put ('{');
            for (int i = 0; i < properties.size(); ++i)
            {
                if (i > 0)
                    out.put (std::string_view (", "));
                writeString (properties.getName (i).toString());
                out.put (std::string_view (": "));
                write (properties.getValueAt (i));
            }
            out.put ('}');
        }
    };

    /** Any text as the inside of a double-quoted JavaScript string literal, UTF-8 encoded. */
    void appendLiteralText (std::string& out, const juce::String& text)
    {
        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            // start marks the character's first byte, so an unescaped character is copied with all
            // of its encoded bytes rather than being encoded again.
            const auto start = p.getAddress();
            const auto c = static_cast<unsigned int> (p.getAndAdvance());
            switch (c)
            {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '<':
                    out += "\\u003C";
                    break;
                default:
                    if (c < 0x20 || c == 0x7f || c == 0x2028 || c == 0x2029)
                    {
                        Sink<false> sink{out};
                        putUnitEscape (sink, c);
                    }
                    else
                    {
                        out.append (start, static_cast<size_t> (p.getAddress() - start));
                    }
                    break;
            }
        }
    }

    juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    // The fixed start of every emitEventScript result, up to the opening quote of the event
    // identifier.
    const std::string_view emitPrefix{"window.__JUCE__.backend.emitByBackend(\""};
} // namespace

juce::String javascriptStringLiteral (const juce::String& text)
{
    std::string out;
    // The 16 spare bytes cover the two quotes and a few escapes; text that needs more just makes
    // the string grow.
    out.reserve (text.getNumBytesAsUTF8() + 16);
    out += '"';
    appendLiteralText (out, text);
    out += '"';
    return fromUtf8 (out);
}

juce::String pageJson (const juce::var& value)
{
    std::string out;
    Sink<false> sink{out};
    // Sink<false> passes the JSON through unchanged, so this gives the same text that
    // emitEventScript writes in escaped form.
    JsonWriter<Sink<false>> (sink).write (value);
    return fromUtf8 (out);
}

juce::String emitByBackendScript (const juce::String& eventId, const juce::String& jsonText)
{
    // Both arguments travel as string literals; the page's emitByBackend hands the JSON text to
    // JSON.parse.
    return "window.__JUCE__.backend.emitByBackend(" + javascriptStringLiteral (eventId) + ", " +
           javascriptStringLiteral (jsonText) + ");";
}

std::string emitEventScript (const juce::String& eventId, const juce::var& payload)
{
    // The previous script's size is a good guess for the next one: replies of a kind come again and again.
    static thread_local size_t lastSize = 256;
    std::string out;
    // Reserves an eighth more than last time: after a 256-byte script, the next buffer starts at
    // 288 bytes.
    out.reserve (lastSize + lastSize / 8);
    out.append (emitPrefix);
    appendLiteralText (out, eventId);
    out += "\", \"";
    // From here on, the payload's JSON is escaped as it is written. A string value a-plus-newline
    // is written by JsonWriter as "a\n", and the Sink turns that into \"a\\n\". The page decodes
    // it back to the JSON text "a\n" before calling JSON.parse.
    Sink<true> sink{out};
    JsonWriter<Sink<true>> (sink).write (payload);
    out += "\");";
    // Kept per thread, so scripts built on different threads do not share the guess.
    lastSize = out.size();
    return out;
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
    // Members other than eventId and payload are ignored; a missing payload gives a void var.
    if (!parseJsonLimited (jsonText, message) || !message.isObject())
        return std::nullopt;
    const auto& eventId = message["eventId"];
    if (!eventId.isString())
        return std::nullopt;
    return PageEvent{eventId.toString(), message["payload"]};
}

std::optional<juce::var> parseScriptValue (const juce::String& jsonText)
{
    // Empty text stands for undefined and comes back as a void var, not as a failure.
    if (jsonText.isEmpty())
        return juce::var();
    juce::var wrapped;
    // Wrapping the text in brackets lets a bare scalar such as 42 or "hi" parse as the single
    // element of an array. The size check rejects text such as "1, 2", which would otherwise parse
    // as two elements.
    if (!parseJsonLimited ("[" + jsonText + "]", wrapped) || !wrapped.isArray() || wrapped.size() != 1)
        return std::nullopt;
    return wrapped[0];
}

} // namespace tembrel::web
