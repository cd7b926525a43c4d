#include "XmlGuard.h"

#include "Utf8Check.h"

#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>

namespace tembrel
{
namespace
{
    using juce::CharacterFunctions;
    using juce::CharPointer_ASCII;
    using juce::juce_wchar;

    /** The characters JUCE's parser takes for tag and attribute names. */
    bool isIdentifierChar (juce_wchar c) noexcept
    {
        static const juce::uint32 legalChars[] = {0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0};
        if ((int) c < (int) juce::numElementsInArray (legalChars) * 32)
            return (legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0;
        return CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    /** Walks the text the way juce::XmlDocument does, with a level count in place of its recursion. Each
        member mirrors the parser's function of the same name and moves through the text exactly as it
        does, so that the levels counted are the levels JUCE would enter. Where the parser would expand an
        entity into more text, the walk stops and refuses instead. */
    class XmlLevelWalk
    {
    public:
        XmlLevelWalk (juce::String::CharPointerType text, int maxLevels) : input (text), limit (maxLevels) {}

        /** Asks the walk to note where the root's first child element named `tag` holds its content. */
        void watchChild (const char* tag) { watchedTag = tag; }

        /** The content of the watched child, from just after its opening tag to the '<' of its closing
            tag; both null when the child did not turn up, or turned up without content or a closing tag. */
        const char* watchedStart = nullptr;
        const char* watchedEnd = nullptr;

        bool withinLimit()
        {
            if (input.isEmpty())
                return true;

            // parseHeader
            skipNextWhiteSpace();
            if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<?xml"), 5) == 0)
            {
                auto headerEnd = CharacterFunctions::find (input, CharPointer_ASCII ("?>"));
                if (headerEnd.isEmpty())
                    return true; // the parser gives up here: nothing is built
                input = headerEnd + 2;
                skipNextWhiteSpace();
            }

            // parseDTD: JUCE ends the DOCTYPE where its angle brackets balance, brackets and quotes aside.
            if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            {
                input += 9;
                for (int n = 1; n > 0;)
                {
                    const auto c = readNextChar();
                    if (outOfData)
                        return true;
                    if (c == '<')
                        ++n;
                    else if (c == '>')
                        --n;
                }
            }

            const auto first = readNextElement();
            if (refused)
                return false;
            if (first != Element::opened)
                return true;

            int depth = 1;
            while (depth > 0)
            {
                if (depth > limit)
                    return false;
                const auto stepStart = input;
                const auto levelBefore = depth;
                openedName = closingTag = nullptr;
                const auto step = readChildStep();
                if (watchedTag != nullptr)
                    watch (levelBefore, step);
                switch (step)
                {
                    case Step::next:
                        // A step that reads nothing would be taken again and again: JUCE's loop never ends.
                        if (input == stepStart)
                            return false;
                        break;
                    case Step::leave:
                        --depth;
                        break;
                    case Step::enter:
                        ++depth;
                        break;
                }
                if (refused)
                    return false;
            }
            return true;
        }

    private:
        enum class Element
        {
            none,   // no element: the caller's child loop ends
            closed, // an element without children (or one cut short by an error)
            opened  // an element whose children come next
        };

        enum class Step
        {
            next,  // the child loop goes on at this level
            leave, // the child loop of this level ends
            enter  // a child element opened: its own child loop starts
        };

        enum class Watch
        {
            looking,
            inside,
            done
        };

        juce::String::CharPointerType input;
        const int limit;
        const char* watchedTag = nullptr;
        Watch watching = Watch::looking;
        const char* openedName = nullptr; // the name of the element the last step read, up to openedNameEnd
        const char* openedNameEnd = nullptr;
        const char* closingTag = nullptr; // the '<' of the closing tag the last step read

        /** Follows the watched child: its content starts where it opens among the root's children and ends
            where it closes. */
        void watch (int levelBefore, Step step) noexcept
        {
            if (watching == Watch::looking && levelBefore == 1 && openedName != nullptr &&
                (size_t) (openedNameEnd - openedName) == std::strlen (watchedTag) &&
                std::memcmp (openedName, watchedTag, std::strlen (watchedTag)) == 0)
            {
                // JUCE takes the first such child; one closed at once has no content.
                watching = step == Step::enter ? Watch::inside : Watch::done;
                watchedStart = step == Step::enter ? input.getAddress() : nullptr;
            }
            else if (watching == Watch::inside && levelBefore == 2 && step == Step::leave)
            {
                watching = Watch::done;
                watchedEnd = closingTag;
                if (watchedEnd == nullptr)
                    watchedStart = nullptr;
            }
        }
        bool outOfData = false;
        bool refused = false;
        int nodes = 0;
        int attributes = 0;
        std::unordered_set<std::string> names;

        /** Counts an element, a text block or a CDATA section; refuses one too many. */
        void countNode() noexcept
        {
            if (++nodes > maxXmlNodes)
                refused = true;
        }

        /** Notes a tag or attribute name; refuses one distinct name too many. */
        void noteName (juce::String::CharPointerType start, juce::String::CharPointerType end)
        {
            if (names.size() < (size_t) maxXmlNames)
                names.emplace (start.getAddress(), end.getAddress());
            else if (names.find (std::string (start.getAddress(), end.getAddress())) == names.end())
                refused = true;
        }

        juce_wchar readNextChar() noexcept
        {
            const auto c = input.getAndAdvance();
            if (c == 0)
            {
                outOfData = true;
                --input;
            }
            return c;
        }

        static juce::String::CharPointerType findEndOfToken (juce::String::CharPointerType p) noexcept
        {
            while (isIdentifierChar (*p))
                ++p;
            return p;
        }

        void skipNextWhiteSpace()
        {
            for (;;)
            {
                input.incrementToEndOfWhitespace();
                if (input.isEmpty())
                {
                    outOfData = true;
                    break;
                }
                if (*input == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;
                        const auto closeComment = input.indexOf (CharPointer_ASCII ("-->"));
                        if (closeComment < 0)
                        {
                            outOfData = true;
                            break;
                        }
                        input += closeComment + 3;
                        continue;
                    }
                    if (input[1] == '?')
                    {
                        input += 2;
                        const auto closeBracket = input.indexOf (CharPointer_ASCII ("?>"));
                        if (closeBracket < 0)
                        {
                            outOfData = true;
                            break;
                        }
                        input += closeBracket + 2;
                        continue;
                    }
                }
                break;
            }
        }

        /** Accepts the five predefined entities and character references of a real character, written
            the way the parser reads them whole; everything else is refused. */
        void readEntity()
        {
            ++input; // the ampersand

            for (const char* predefined : {"amp;", "quot;", "apos;", "lt;", "gt;"})
            {
                const auto length = (int) std::strlen (predefined);
                if (input.compareIgnoreCaseUpTo (CharPointer_ASCII (predefined), length) == 0)
                {
                    input += length;
                    return;
                }
            }

            if (*input != '#')
            {
                refused = true;
                return;
            }
            ++input;

            juce::int64 code = 0;
            int digits = 0;
            if (*input == 'x' || *input == 'X')
            {
                ++input;
                for (; *input != ';'; ++input)
                {
                    const auto value = CharacterFunctions::getHexDigitValue (*input);
                    if (value < 0 || ++digits > 8)
                    {
                        refused = true;
                        return;
                    }
                    code = (code << 4) | value;
                }
            }
            else
            {
                for (; *input != ';'; ++input)
                {
                    const auto c = *input;
                    if (c < '0' || c > '9' || ++digits > 12)
                    {
                        refused = true;
                        return;
                    }
                    code = code * 10 + (c - '0');
                }
            }
            ++input; // the semicolon

            if (digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                refused = true;
        }

        void readQuotedString()
        {
            const auto quote = readNextChar();
            while (!outOfData)
            {
                const auto c = readNextChar();
                if (c == quote)
                    break;
                --input;

                if (c == '&')
                {
                    readEntity();
                    if (refused)
                        return;
                }
                else
                {
                    for (;;)
                    {
                        const auto character = *input;
                        if (character == quote)
                        {
                            ++input;
                            return;
                        }
                        if (character == '&')
                            break;
                        if (character == 0)
                        {
                            outOfData = true;
                            break;
                        }
                        ++input;
                    }
                }
            }
        }

        Element readNextElement()
        {
            skipNextWhiteSpace();
            if (outOfData || *input != '<')
                return Element::none;

            ++input;
            auto endOfToken = findEndOfToken (input);
            if (endOfToken == input)
            {
                skipNextWhiteSpace();
                endOfToken = findEndOfToken (input);
                if (endOfToken == input)
                    return Element::none;
            }
            noteName (input, endOfToken);
            openedName = input.getAddress();
            openedNameEnd = endOfToken.getAddress();
            countNode();
            if (refused)
                return Element::closed;
            input = endOfToken;

            for (;;)
            {
                skipNextWhiteSpace();
                const auto c = *input;
                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    return Element::closed;
                }
                if (c == '>')
                {
                    ++input;
                    return Element::opened;
                }
                if (isIdentifierChar (c))
                {
                    const auto attNameEnd = findEndOfToken (input);
                    if (attNameEnd != input)
                    {
                        noteName (input, attNameEnd);
                        if (++attributes > maxXmlAttributes)
                            refused = true;
                        if (refused)
                            return Element::closed;
                        input = attNameEnd;
                        skipNextWhiteSpace();
                        if (readNextChar() != '=')
                            return Element::closed;

                        skipNextWhiteSpace();
                        const auto nextChar = *input;
                        if (nextChar == '"' || nextChar == '\'')
                        {
                            readQuotedString();
                            if (refused)
                                return Element::closed;
                            continue;
                        }
                    }
                }
                return Element::closed;
            }
        }

        /** One turn of the parser's readChildElements loop. */
        Step readChildStep()
        {
            const auto preWhitespaceInput = input;
            skipNextWhiteSpace();
            if (outOfData)
                return Step::leave;

            if (*input == '<')
            {
                const auto c1 = input[1];
                if (c1 == '/')
                {
                    closingTag = input.getAddress();
                    const auto closeTag = input.indexOf ((juce_wchar) '>');
                    if (closeTag >= 0)
                        input += closeTag + 1;
                    return Step::leave;
                }

                if (c1 == '!' && CharacterFunctions::compareUpTo (input + 2, CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    countNode();
                    input += 9;
                    for (;;)
                    {
                        const auto c0 = *input;
                        if (c0 == 0)
                        {
                            outOfData = true;
                            break;
                        }
                        if (c0 == ']' && input[1] == ']' && input[2] == '>')
                        {
                            input += 3;
                            break;
                        }
                        ++input;
                    }
                    return Step::next;
                }

                switch (readNextElement())
                {
                    case Element::none:
                        return Step::leave;
                    case Element::closed:
                        return Step::next;
                    case Element::opened:
                        return Step::enter;
                }
            }

            // A block of characters.
            countNode();
            input = preWhitespaceInput;
            for (;;)
            {
                const auto c = *input;
                if (c == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;
                        const auto closeComment = input.indexOf (CharPointer_ASCII ("-->"));
                        if (closeComment < 0)
                        {
                            outOfData = true;
                            return Step::leave;
                        }
                        input += closeComment + 3;
                        continue;
                    }
                    break;
                }

                if (c == 0)
                {
                    outOfData = true;
                    return Step::leave;
                }

                if (c == '&')
                {
                    readEntity();
                    if (refused)
                        return Step::leave;
                }
                else
                {
                    for (;; ++input)
                    {
                        auto nextChar = *input;
                        if (nextChar == '\r')
                        {
                            nextChar = '\n';
                            if (input[1] == '\n')
                                continue;
                        }
                        if (nextChar == '<' || nextChar == '&')
                            break;
                        if (nextChar == 0)
                        {
                            outOfData = true;
                            return Step::leave;
                        }
                    }
                }
            }
            return Step::next;
        }
    };
} // namespace

bool xmlNestingWithinLimit (const juce::String& text, int limit)
{
    const auto* raw = text.toRawUTF8();
    if (!isValidUtf8 (raw, std::strlen (raw)))
        return false;
    return XmlLevelWalk (text.getCharPointer(), limit).withinLimit();
}

namespace
{
    /** The bytes JUCE would parse (after a byte-order mark, up to the first NUL), when they are valid
        UTF-8. `ended` tells whether a NUL follows them inside the bytes given. */
    bool utf8UpToNul (const void* bytes, size_t size, const char*& begin, size_t& length, bool& ended)
    {
        begin = static_cast<const char*> (bytes);
        if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (begin))
        {
            begin += 3; // as JUCE's file reading does
            size -= 3;
        }
        const auto* nul = static_cast<const char*> (std::memchr (begin, 0, size));
        ended = nul != nullptr;
        length = ended ? (size_t) (nul - begin) : size;
        return length <= (size_t) std::numeric_limits<int>::max() && isValidUtf8 (begin, length);
    }

    /** Checks the bytes and walks them, then makes them text; bytes that end in a NUL are walked in place,
        so that text the walk refuses is never copied. */
    bool vouchedText (const void* bytes, size_t size, int limit, juce::String& text)
    {
        const char* begin = nullptr;
        size_t length = 0;
        bool ended = false;
        if (!utf8UpToNul (bytes, size, begin, length, ended))
            return false;

        if (ended)
        {
            if (!XmlLevelWalk (juce::CharPointer_UTF8 (begin), limit).withinLimit())
                return false;
            text = juce::String::fromUTF8 (begin, (int) length);
            return true;
        }
        text = juce::String::fromUTF8 (begin, (int) length);
        return XmlLevelWalk (text.getCharPointer(), limit).withinLimit();
    }
} // namespace

bool xmlNestingWithinLimit (const char* text, size_t size, int limit)
{
    juce::String checked;
    return vouchedText (text, size, limit, checked);
}

bool vouchedXmlText (const void* bytes, size_t size, juce::String& text)
{
    text.clear();
    juce::String checked;
    if (!vouchedText (bytes, size, maxNesting, checked))
        return false;
    text = std::move (checked);
    return true;
}

bool vouchedXmlTextApart (const void* bytes, size_t size, const char* tag, juce::String& text, XmlTextSpan& span)
{
    text.clear();
    span = {};
    const char* begin = nullptr;
    size_t length = 0;
    bool ended = false;
    if (!utf8UpToNul (bytes, size, begin, length, ended))
        return false;
    if (!ended)
        return vouchedXmlText (bytes, size, text);

    XmlLevelWalk walk (juce::CharPointer_UTF8 (begin), maxNesting);
    walk.watchChild (tag);
    if (!walk.withinLimit())
        return false;
    if (walk.watchedStart == nullptr || walk.watchedEnd == nullptr)
    {
        text = juce::String::fromUTF8 (begin, (int) length);
        return true;
    }

    const auto* base = static_cast<const char*> (bytes);
    span.start = (size_t) (walk.watchedStart - base);
    span.end = (size_t) (walk.watchedEnd - base);
    span.found = true;
    const auto headLength = (size_t) (walk.watchedStart - begin);
    juce::MemoryOutputStream rest (length - (span.end - span.start) + 1);
    rest.write (begin, headLength);
    rest.write (walk.watchedEnd, length - headLength - (span.end - span.start));
    text = rest.toUTF8();
    return true;
}

namespace
{
    /** The characters of a text block, written to `out` when it is given (it may be the block itself: no
        character is written before the bytes it comes from are read); their number in `length`. */
    bool unescapeTextBlock (const char* block, size_t size, char* out, size_t& length)
    {
        length = 0;
        const auto put = [&] (char c)
        {
            if (out != nullptr)
                out[length] = c;
            ++length;
        };
        bool content = false;
        for (const auto* in = block; in != block + size;)
        {
            const auto c = *in;
            if (c == '<')
                return false; // a comment, a section or an element: JUCE's own parser reads those
            if (c != '&')
            {
                // JUCE reads a line end of CR LF as LF, and a CR alone as LF.
                if (c == '\r')
                {
                    ++in;
                    if (in != block + size && *in == '\n')
                        continue;
                    put ('\n');
                    continue;
                }
                juce::CharPointer_UTF8 next (in);
                const auto character = next.getAndAdvance();
                content = content || !juce::CharacterFunctions::isWhitespace (character);
                while (in != next.getAddress())
                    put (*in++);
                continue;
            }

            // The walk has vouched for every entity: one of the five predefined ones or a character reference.
            ++in;
            const auto rest = (size_t) (block + size - in);
            const auto starts = [&] (const char* name)
            {
                const auto n = std::strlen (name);
                return rest >= n && juce::CharacterFunctions::compareIgnoreCaseUpTo (
                                        juce::CharPointer_UTF8 (in), juce::CharPointer_ASCII (name), (int) n) == 0;
            };
            static const std::pair<const char*, char> predefined[] = {
                {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}, {"lt;", '<'}, {"gt;", '>'}};
            bool named = false;
            for (const auto& [name, character] : predefined)
                if (starts (name))
                {
                    put (character);
                    in += std::strlen (name);
                    named = true;
                    content = true;
                    break;
                }
            if (named)
                continue;

            // A reference is never shorter than the UTF-8 it stands for ("&#9;" one byte, "&#1114111;" four).
            ++in; // '#'
            juce::uint32 code = 0;
            if (*in == 'x' || *in == 'X')
                for (++in; *in != ';'; ++in)
                    code = (code << 4) |
                           (juce::uint32) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *in);
            else
                for (; *in != ';'; ++in)
                    code = code * 10 + (juce::uint32) (*in - '0');
            ++in;
            char bytes[4];
            juce::CharPointer_UTF8 written (bytes);
            written.write ((juce::juce_wchar) code);
            for (const auto* b = bytes; b != written.getAddress(); ++b)
                put (*b);
            content = content || !juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) code);
        }
        return content; // JUCE keeps no text that is only white space
    }
} // namespace

bool readXmlTextBlock (const char* block, size_t size, juce::MemoryBlock& characters)
{
    characters.setSize (size);
    size_t length = 0;
    const auto read = unescapeTextBlock (block, size, static_cast<char*> (characters.getData()), length);
    characters.setSize (length);
    return read;
}

bool readXmlTextBlockInPlace (char* block, size_t size, size_t& length)
{
    // A first pass only looks, so that a block JUCE's parser must read is left as it was.
    return unescapeTextBlock (block, size, nullptr, length) && unescapeTextBlock (block, size, block, length);
}

std::unique_ptr<juce::XmlElement> parseXmlLimited (const juce::String& text)
{
    if (!xmlNestingWithinLimit (text))
        return nullptr;
    return juce::parseXML (text);
}

} // namespace tembrel
