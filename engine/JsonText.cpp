/*
 * Reads and writes JSON as juce::var trees. Parser is a recursive descent over a byte range:
 * parseAny dispatches on the first character, objects and arrays recurse through it, and any
 * failure throws ParseError. parseWith catches that error, and describe adds a line and column to
 * the message. The reader limits nesting depth, new member names and members per object. It also
 * accepts single-quoted string values, \a escapes, blanks after a minus sign and trailing commas.
 * Writer turns a var back into one line of ASCII text that the reader can read again, including
 * infinities and characters outside ASCII.
 */
#include "JsonText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tembrel
{
namespace
{
    // Thrown by the parser. where points into the source and feeds the line and column, which are
    // shown only when showsPosition is set.
    struct ParseError
    {
        juce::String message;
        const char* where;
        bool showsPosition;
    };

    class Parser
    {
    public:
        // enter refuses any depth beyond depthLimit before parseArray indexes by depth, so the
        // depthLimit + 2 slots always cover the index.
        Parser (const char* text, size_t size, int depthLimit, const LongTexts* longTextsToLeave = nullptr)
            : start (text), p (text), end (text + size), maxDepth (depthLimit), longTexts (longTextsToLeave),
              itemsAtDepth ((size_t) depthLimit + 2)
        {
        }

        // Empty or all-blank input succeeds with a void var. The root must be an object or an
        // array. Bytes after the root's closing bracket are not examined.
        juce::var parseDocument()
        {
            skipWhitespace();
            if (p == end)
                return {};
            if (*p == '{' || *p == '[')
                return parseAny();
            fail (u8"se esperaba '{' o '['");
        }

        // Public so that parseWith can give describe the start of the text.
        const char* const start;

    private:
        const char* p;
        const char* const end;
        const int maxDepth;
        const LongTexts* const longTexts;
        int depth = 0;
        // Counts distinct names outside the program's own list against maxMemberNames.
        int newNames = 0;
        std::unordered_map<std::string, juce::Identifier> names;
        std::unordered_map<std::string, juce::String> shortTexts; // "both", "perc", style names...
        // Scratch strings reused across calls. A view that readString returns into decoded stays
        // valid only until the next string is read.
        std::string key, decoded;
        // An array nested in another fills the next depth's vector, so the outer array's collected
        // items survive.
        std::vector<std::vector<juce::var>> itemsAtDepth; // reused, so an array is allocated once, at its size

        // Places the error at where, or at the current read position when none is given.
        [[noreturn]] void fail (const char* utf8Message, const char* where = nullptr)
        {
            throw ParseError{juce::String::fromUTF8 (utf8Message), where != nullptr ? where : p, true};
        }

        /** A refusal of the whole document, without a position. */
        [[noreturn]] void refuseDocument (const char* utf8Message)
        {
            throw ParseError{juce::String::fromUTF8 (utf8Message), p, false};
        }

        // Space, plus control characters 9 to 13: tab, line feed, vertical tab, form feed and
        // carriage return.
        static bool isWhitespace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

        void skipWhitespace() noexcept
        {
            while (p != end && isWhitespace (*p))
                ++p;
        }

        // Returns 0 at the end, so callers treat the end of input like a NUL byte.
        char peek() const noexcept { return p != end ? *p : 0; }

        // Checks the remaining length before comparing. The character after the word is not
        // examined, so trueX reads as true and then fails at the separator check.
        bool matchWord (const char* word) noexcept
        {
            const auto length = std::strlen (word);
            if ((size_t) (end - p) < length || std::memcmp (p, word, length) != 0)
                return false;
            p += length;
            return true;
        }

        juce::var parseAny()
        {
            skipWhitespace();
            // Kept so that errors point at the value's first character, including a minus sign.
            const auto* at = p;
            switch (peek())
            {
                case '{':
                    ++p;
                    return parseObject (at);
                case '[':
                    ++p;
                    return parseArray (at);
                case '"':
                case '\'':
                {
                    const auto quote = *p++;
                    return parseValueString (quote);
                }
                case '-':
                    ++p;
                    skipWhitespace(); // JUCE allows blanks between the sign and the digits
                    return parseNumber (true, at);
                case '0':
                case '1':
                case '2':
                case '3':
                case '4':
                case '5':
                case '6':
                case '7':
                case '8':
                case '9':
                    return parseNumber (false, at);
                case 't':
                    if (matchWord ("true"))
                        return true;
                    break;
                case 'f':
                    if (matchWord ("false"))
                        return false;
                    break;
                case 'n':
                    if (matchWord ("null"))
                        return {};
                    break;
                default:
                    break;
            }
            // Reached for any other character, and for words such as tru or nul that match no
            // literal.
            fail (u8"error de sintaxis", at);
        }

        // Callers decrement depth on success. After a throw the parser is discarded, so depth is
        // not unwound.
        void enter()
        {
            if (++depth > maxDepth)
                refuseDocument (u8"Documento JSON demasiado anidado");
        }

        /** Names the program writes into documents itself (a sample assigned to a lane, a recalled scene,
            the native document around a song): they never count towards the limit of names, so whatever
            was read can be edited, saved and read again. */
        static bool isProgramName (std::string_view text) noexcept
        {
            static constexpr std::string_view programNames[] = {
                "sampleBankId", "sampleName", "currentSceneId", "stepCount", "lanes",  "format",     "version",
                "project",      "samples",    "assetId",        "name",      "base64", "targetInst", "listed"};
            for (const auto n : programNames)
                if (n == text)
                    return true;
            return false;
        }

        // Identifiers are cached per parse, so a name repeated across many objects is built and
        // counted once. Program names are built but never counted.
        const juce::Identifier& name (std::string_view text)
        {
            key.assign (text);
            auto found = names.find (key);
            if (found == names.end())
            {
                // Every new name is a sorted insertion into JUCE's global string pool.
                if (!isProgramName (text) && ++newNames > maxMemberNames)
                    refuseDocument (u8"Documento JSON con demasiados nombres de miembro");
                found = names.emplace (key, juce::Identifier (juce::String::fromUTF8 (text.data(), (int) text.size())))
                            .first;
            }
            return found->second;
        }

        // Wrapping the object in result at once releases it if a nested value throws. A repeated
        // name replaces the earlier value without adding a member. A comma before the closing
        // brace is accepted.
        juce::var parseObject (const char* opening)
        {
            enter();
            auto* object = new juce::DynamicObject();
            juce::var result (object);
            auto& properties = object->getProperties();

            for (;;)
            {
                skipWhitespace();
                if (p == end)
                    fail (u8"objeto sin cerrar", opening);
                const auto* at = p;
                const auto c = *p++;
                if (c == '}')
                    break;
                if (c != '"')
                    fail (u8"se esperaba un nombre de miembro entre comillas dobles", at);

                const auto* nameStart = p;
                const auto text = readString ('"');
                if (text.empty())
                    fail (u8"nombre de miembro vacío", nameStart);
                const auto& id = name (text);

                skipWhitespace();
                if (peek() != ':')
                    fail (u8"se esperaba ':'");
                ++p;

                // Each member is found by a walk over the ones before it: the walk stays short.
                properties.set (id, parseAny());
                // Checked after each member, so an oversized object is refused as soon as it
                // passes maxObjectMembers, before the rest is read.
                if (properties.size() > maxObjectMembers)
                    refuseDocument (u8"Objeto JSON con demasiados miembros");

                skipWhitespace();
                if (peek() == ',')
                {
                    ++p;
                    continue;
                }
                if (peek() == '}')
                {
                    ++p;
                    break;
                }
                fail (u8"se esperaba ',' o '}'");
            }
            --depth;
            return result;
        }

        // Items collect in this depth's reusable vector and then move into a juce::Array allocated
        // once at the final count. The ']' check runs first, so [] and a trailing comma both end
        // the list.
        juce::var parseArray (const char* opening)
        {
            enter();
            auto& items = itemsAtDepth[(size_t) depth];
            items.clear();
            for (;;)
            {
                skipWhitespace();
                if (peek() == ']')
                {
                    ++p;
                    break;
                }
                if (p == end)
                    fail (u8"lista sin cerrar", opening);

                items.push_back (parseAny());

                skipWhitespace();
                if (peek() == ',')
                {
                    ++p;
                    continue;
                }
                if (peek() == ']')
                {
                    ++p;
                    break;
                }
                fail (u8"se esperaba ',' o ']'");
            }
            --depth;
            juce::Array<juce::var> array;
            array.ensureStorageAllocated ((int) items.size());
            for (auto& item : items)
                array.add (std::move (item));
            // Empties the vector of moved-from vars while keeping its capacity for the next array
            // at this depth.
            items.clear();
            return juce::var (std::move (array));
        }

        static int hexValue (char c) noexcept
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        }

        // Needs exactly four hex digits in either case. escape marks where an error is reported.
        juce::juce_wchar readHex4 (const char* escape)
        {
            juce::juce_wchar value = 0;
            for (int i = 0; i < 4; ++i)
            {
                const auto digit = p != end ? hexValue (*p) : -1;
                if (digit < 0)
                    fail (u8"secuencia \\u inválida", escape);
                value = (value << 4) + (juce::juce_wchar) digit;
                ++p;
            }
            return value;
        }

        // Encodes one code point as one to four UTF-8 bytes with JUCE's writer.
        static void appendUtf8 (std::string& out, juce::juce_wchar c)
        {
            char bytes[4];
            const auto n = juce::CharPointer_UTF8 (bytes).getBytesRequiredFor (c);
            juce::CharPointer_UTF8 writer (bytes);
            writer.write (c);
            out.append (bytes, n);
        }

        /** The text of a string literal: the source bytes when it holds no escape, else the decoded copy. */
        std::string_view readString (char quote)
        {
            // Scans to the closing quote, a backslash or a NUL byte; a NUL counts as an
            // unterminated text.
            const auto* first = p;
            while (p != end && *p != quote && *p != '\\' && *p != 0)
                ++p;
            if (p == end || *p == 0)
                fail (u8"texto sin cerrar");
            // No escape: the view points into the source, and p moves past the closing quote.
            if (*p == quote)
                return {first, (size_t) (p++ - first)};

            // An escape: copy the plain prefix, then decode the rest one character at a time. For
            // example, ab\ncd yields ab, a line feed, then cd.
            decoded.assign (first, (size_t) (p - first));
            for (;;)
            {
                if (p == end || *p == 0)
                    fail (u8"texto sin cerrar");
                const auto c = *p++;
                if (c == quote)
                    break;
                if (c != '\\')
                {
                    decoded.push_back (c);
                    continue;
                }

                const auto* escape = p;
                if (p == end)
                    fail (u8"texto sin cerrar");
                const auto e = *p++;
                switch (e)
                {
                    case 'a':
                        decoded.push_back ('\a');
                        break;
                    case 'b':
                        decoded.push_back ('\b');
                        break;
                    case 'f':
                        decoded.push_back ('\f');
                        break;
                    case 'n':
                        decoded.push_back ('\n');
                        break;
                    case 'r':
                        decoded.push_back ('\r');
                        break;
                    case 't':
                        decoded.push_back ('\t');
                        break;
                    case 'u':
                    {
                        auto code = readHex4 (escape);
                        // A surrogate pair written as two escapes is one character.
                        if (code >= 0xd800 && code < 0xdc00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u')
                        {
                            // A high half in d800..dbff followed by a low half in dc00..dfff
                            // combine: d83d and de00 give 0x10000 + (0x3d << 10) + 0x200 =
                            // 0x1f600. Any other second escape is rewound and read on the next
                            // pass, leaving the high half on its own.
                            const auto* save = p;
                            p += 2;
                            const auto low = readHex4 (save);
                            if (low >= 0xdc00 && low < 0xe000)
                                code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                            else
                                p = save;
                        }
                        if (code == 0)
                            fail (u8"carácter nulo en un texto", escape - 1);
                        appendUtf8 (decoded, code);
                        break;
                    }
                    // A NUL right after a backslash counts as an unterminated text, like one
                    // before the quote.
                    case 0:
                        fail (u8"texto sin cerrar");
                    default:
                        decoded.push_back (e); // \" \' \\ \/ and any other character stand for themselves
                        break;
                }
            }
            return decoded;
        }

        /** A string as a value, where a long one may be left in the caller's buffer. */
        juce::var parseValueString (char quote)
        {
            // Without a LongTexts, which only the overload taking a mutable buffer supplies, every
            // string becomes a juce::String.
            if (longTexts == nullptr)
                return parseString (quote);
            const auto text = readString (quote);
            // The pointer test tells a view into the source from the decoded copy, which lies
            // outside [start, end). So only unescaped texts of at least minimumBytes reach take.
            if (text.size() >= longTexts->minimumBytes && text.data() >= start && text.data() < end)
                // The caller's own buffer (see parseJsonText): the text lies in it unchanged.
                return longTexts->take (const_cast<char*> (text.data()), text.size());
            return sharedText (text);
        }

        juce::String parseString (char quote) { return sharedText (readString (quote)); }

        // Texts over 32 bytes get a new String each time. Shorter ones come from the per-parse
        // cache, so equal short texts share one juce::String.
        juce::String sharedText (std::string_view text)
        {
            if (text.size() > 32)
                return juce::String::fromUTF8 (text.data(), (int) text.size());

            // Short texts repeat all over a song: share one copy of each.
            key.assign (text);
            auto found = shortTexts.find (key);
            if (found == shortTexts.end())
                found = shortTexts.emplace (key, juce::String::fromUTF8 (text.data(), (int) text.size())).first;
            return found->second;
        }

        // Reads the digits after any sign into a 64-bit magnitude and detects overflow before it
        // happens. At 1844674407370955161, a next digit above 5 would pass UINT64_MAX. Fractions,
        // exponents and magnitudes beyond INT64_MAX go to parseDouble, which reads again from the
        // first digit.
        juce::var parseNumber (bool negative, const char* at)
        {
            const auto* digits = p;
            if (p == end || *p < '0' || *p > '9')
                fail (u8"número inválido", at);

            uint64_t magnitude = 0;
            bool overflow = false;
            while (p != end && *p >= '0' && *p <= '9')
            {
                const auto digit = (uint64_t) (*p++ - '0');
                overflow = overflow || magnitude > (UINT64_MAX - digit) / 10;
                magnitude = magnitude * 10 + digit;
            }

            const auto c = peek();
            if (c == '.' || c == 'e' || c == 'E' || overflow || magnitude > (uint64_t) INT64_MAX)
                return parseDouble (negative, digits);

            // An integer must be followed by a blank, a comma, a closing brace or bracket, or the
            // end, so 12x is refused here.
            if (p != end && !isWhitespace (c) && c != ',' && c != '}' && c != ']' && c != 0)
                fail (u8"número inválido");

            const auto value = negative ? -(int64_t) magnitude : (int64_t) magnitude;
            // Magnitudes below 2^31 become int and the rest become int64. 2147483647 stays int,
            // while 2147483648 and also -2147483648 become int64. -0 reads as the int 0.
            if ((magnitude >> 31) != 0)
                return (juce::int64) value;
            return (int) value;
        }

        juce::var parseDouble (bool negative, const char* digits)
        {
            double value = 0.0;
            // Parsing starts at the first digit, so the sign is applied afterwards. The next
            // character is not checked here; the caller's separator check refuses text such as
            // 1.5x.
            const auto [next, ec] = std::from_chars (digits, end, value, std::chars_format::general);
            // On a range error, [digits, next) still spans the literal, and outOfRange reads it
            // again. This is how 1e999, written by writeDouble, comes back as infinity.
            if (ec == std::errc::result_out_of_range)
                value = outOfRange (digits, next);
            else if (ec != std::errc())
                fail (u8"número inválido", digits);
            p = next;
            return negative ? -value : value;
        }

        /** A literal beyond the double range: infinity or zero, as the C library reads it. */
        static double outOfRange (const char* first, const char* last)
        {
            // The C locale fixes '.' as the decimal point whatever the process locale is. The
            // locale is created once and reused.
            static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
            const std::string literal (first, last);
            return strtod_l (literal.c_str(), nullptr, cLocale);
        }
    };

    juce::String describe (const char* start, const ParseError& error)
    {
        // Line and column in characters.
        int line = 1, column = 1;
        for (juce::CharPointer_UTF8 c (start); c.getAddress() < error.where && !c.isEmpty();)
        {
            ++column;
            if (c.getAndAdvance() == '\n')
            {
                column = 1;
                ++line;
            }
        }
        return juce::String::fromUTF8 (u8"JSON inválido: ") + error.message + juce::String::fromUTF8 (u8" (línea ") +
               juce::String (line) + ", columna " + juce::String (column) + ")";
    }

    //==============================================================================
    class Writer
    {
    public:
        // Collects UTF-8 text; toJsonText converts it to a String once, at the end.
        std::string out;

        // Strings are tested first, and bools before ints. Anything unmatched, such as a void var,
        // is written as null.
        void write (const juce::var& v)
        {
            if (v.isString())
                writeString (v.toString());
            else if (v.isBool())
                out += static_cast<bool> (v) ? "true" : "false";
            else if (v.isInt())
                writeInteger ((int64_t) static_cast<int> (v));
            else if (v.isInt64())
                writeInteger ((int64_t) static_cast<juce::int64> (v));
            else if (v.isDouble())
                writeDouble (static_cast<double> (v));
            else if (const auto* array = v.getArray())
                writeArray (*array);
            else if (const auto* object = v.getDynamicObject())
                writeObject (*object);
            else
                out += "null";
        }

    private:
        void writeInteger (int64_t value)
        {
            // 24 bytes hold any int64 in decimal, at most 20 characters with the sign.
            char buffer[24];
            const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
            out.append (buffer, result.ptr);
        }

        void writeDouble (double value)
        {
            // NaN has no JSON literal and is written as null.
            if (std::isnan (value))
            {
                out += "null";
                return;
            }
            if (std::isinf (value))
            {
                // An overflowing literal reads back as the same infinity, so a song keeps its meaning
                // (a tempo of 1e999 plays at the default) when it is saved and opened again.
                out += value > 0 ? "1e999" : "-1e999";
                return;
            }
            char buffer[32];
            // to_chars writes the shortest text that reads back to the same double, so 0.1 stays
            // 0.1.
            const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
            const auto start = out.size();
            out.append (buffer, result.ptr);
            // Keep it a double when read back: 70 would come back as an integer.
            if (out.find_first_of (".e", start) == std::string::npos)
                out += ".0";
        }

        void writeEscape (unsigned int unit)
        {
            static const char hex[] = "0123456789abcdef";
            const char escape[] = {
                '\\', 'u', hex[(unit >> 12) & 15], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15], hex[unit & 15]};
            out.append (escape, sizeof (escape));
        }

        void writeString (const juce::String& text)
        {
            out += '"';
            for (auto c = text.getCharPointer(); !c.isEmpty();)
            {
                const auto ch = c.getAndAdvance();
                switch (ch)
                {
                    case '"':
                        out += "\\\"";
                        break;
                    case '\\':
                        out += "\\\\";
                        break;
                    case '\a':
                        out += "\\a";
                        break;
                    case '\b':
                        out += "\\b";
                        break;
                    case '\f':
                        out += "\\f";
                        break;
                    case '\t':
                        out += "\\t";
                        break;
                    case '\r':
                        out += "\\r";
                        break;
                    case '\n':
                        out += "\\n";
                        break;
                    default:
                        if (ch >= 32 && ch < 127)
                            out += (char) ch;
                        else if (ch >= 0x10000)
                        {
                            // Characters beyond 0xffff split into a surrogate pair, the reverse of
                            // readString's joining. 0x1f600 has offset 0xf600, giving d83d and
                            // de00.
                            const auto offset = (unsigned int) ch - 0x10000u;
                            writeEscape (0xd800u + (offset >> 10));
                            writeEscape (0xdc00u + (offset & 0x3ffu));
                        }
                        else
                            writeEscape ((unsigned int) ch);
                        break;
                }
            }
            out += '"';
        }

        // Elements go on one line, separated by a comma and a space.
        void writeArray (const juce::Array<juce::var>& array)
        {
            out += '[';
            for (int i = 0; i < array.size(); ++i)
            {
                if (i > 0)
                    out += ", ";
                write (array.getReference (i));
            }
            out += ']';
        }

        // Members are written in the object's stored order, and names are escaped like any other
        // string.
        void writeObject (const juce::DynamicObject& object)
        {
            const auto& properties = const_cast<juce::DynamicObject&> (object).getProperties();
            out += '{';
            for (int i = 0; i < properties.size(); ++i)
            {
                if (i > 0)
                    out += ", ";
                writeString (properties.getName (i).toString());
                out += ": ";
                write (properties.getValueAt (i));
            }
            out += '}';
        }
    };
} // namespace

// Parses the String's UTF-8 bytes without long texts.
bool parseJsonText (const juce::String& text, juce::var& result, juce::String& error, int maxDepth)
{
    return parseJsonText (text.toRawUTF8(), text.getNumBytesAsUTF8(), result, error, maxDepth);
}

namespace
{
    // On failure, result becomes void and error gets the message. The line and column are added
    // unless the parser refused the whole document.
    bool parseWith (Parser& parser, juce::var& result, juce::String& error)
    {
        try
        {
            result = parser.parseDocument();
            return true;
        }
        catch (const ParseError& failure)
        {
            result = juce::var();
            error = failure.showsPosition ? describe (parser.start, failure) : failure.message;
            return false;
        }
    }
} // namespace

// Every string in the result becomes a juce::String.
bool parseJsonText (const char* utf8, size_t size, juce::var& result, juce::String& error, int maxDepth)
{
    Parser parser (utf8, size, maxDepth);
    return parseWith (parser, result, error);
}

// Unescaped strings of at least longTexts.minimumBytes are passed to longTexts.take as a pointer
// into this buffer and a length.
bool parseJsonText (char* utf8, size_t size, juce::var& result, juce::String& error, int maxDepth,
                    const LongTexts& longTexts)
{
    Parser parser (utf8, size, maxDepth, &longTexts);
    return parseWith (parser, result, error);
}

juce::String toJsonText (const juce::var& value)
{
    Writer writer;
    writer.write (value);
    return juce::String::fromUTF8 (writer.out.data(), (int) writer.out.size());
}

// Scalars use the var's own text. Objects and arrays are serialised and cut to maxCharacters
// characters plus an ellipsis, so a 25-character text with a limit of 10 becomes 11 characters.
juce::String textOfValue (const juce::var& value, int maxCharacters)
{
    if (!value.isObject() && !value.isArray())
        return value.toString();

    auto text = toJsonText (value);
    if (text.length() > maxCharacters)
        text = text.substring (0, maxCharacters) + juce::String::fromUTF8 (u8"…");
    return text;
}

} // namespace tembrel
