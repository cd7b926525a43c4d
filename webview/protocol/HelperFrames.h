#pragma once

// The channel between the web-view component and its helper process: one stream socket carrying frames.
// A frame is a 4-byte little-endian length, then that many bytes: one type byte and the type's fields.
// Integers are little-endian; text and bytes carry a 4-byte length first. Shared by both sides, so it uses
// nothing but the standard library.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tembrel::web::frames
{

/** Larger frames mean a broken peer; the channel is then closed. */
constexpr std::uint32_t maxFrameSize = 512u * 1024u * 1024u;

enum class Type : std::uint8_t
{
    // component -> helper
    navigate = 'N',           // text url
    evaluate = 'E',           // u64 id (0: no answer wanted), text script
    resourceReply = 'R',      // u64 request (a resource or a post), u32 status, text mime, bytes body
    navigationDecision = 'P', // u64 request, u8 allowed
    visibility = 'V',         // u8 shown: a hidden view stops drawing, and its page sees itself hidden

    // helper -> component
    ready = 'X',             // u64 plug window id
    resourceRequest = 'S',   // u64 request, text uri
    postRequest = 'B',       // u64 request, text path, u64 declared body size (0: none declared): a POST begins
    postBody = 'C',          // u64 request, bytes: the next part of its body, as it arrives
    postEnd = 'G',           // u64 request, u8 PostOutcome: its body has ended
    navigationRequest = 'A', // u64 request, text uri
    newWindow = 'W',         // text uri
    pageMessage = 'M',       // text json {eventId, payload}
    evaluationResult = 'J',  // u64 id, u8 ok, text json value (empty: undefined) or error message
    loadFinished = 'L',      // text uri
    download = 'D',          // text suggested name, bytes data
    fatal = 'F'              // text reason, sent before the helper gives up
};

/** How a POST request's body ended (postEnd). */
enum class PostOutcome : std::uint8_t
{
    overLimit = 0, // longer than the limit: its parts stopped there, and it is answered without them
    complete = 1,  // all there
    gone = 2       // the request went away before its body ended; nothing answers it
};

/** The parts of a body go in frames of at most this many bytes (small blocks, which both sides reuse). */
constexpr std::size_t postPartSize = 64u * 1024u;

/** The reason a fatal frame gives when WebKit's web process has ended; the helper leaves after it. */
constexpr std::string_view webProcessEndedReason = "the web process ended";

/** Builds one frame; take() returns it with its length prefix. */
class Writer
{
public:
    explicit Writer (Type type) : buffer (4, '\0') { buffer.push_back (static_cast<char> (type)); }

    /** Room for `size` more bytes, so that a large frame is built without growing on the way. */
    Writer& reserve (std::size_t size)
    {
        buffer.reserve (buffer.size() + size);
        return *this;
    }

    Writer& u8 (std::uint8_t v)
    {
        buffer.push_back (static_cast<char> (v));
        return *this;
    }

    Writer& u32 (std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            buffer.push_back (static_cast<char> ((v >> (8 * i)) & 0xffu));
        return *this;
    }

    Writer& u64 (std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            buffer.push_back (static_cast<char> ((v >> (8 * i)) & 0xffu));
        return *this;
    }

    Writer& text (std::string_view s)
    {
        u32 (static_cast<std::uint32_t> (s.size()));
        buffer.append (s.data(), s.size());
        return *this;
    }

    Writer& bytes (const void* data, std::size_t size)
    {
        return text (std::string_view (static_cast<const char*> (data), size));
    }

    std::string take()
    {
        const auto size = static_cast<std::uint32_t> (buffer.size() - 4);
        for (int i = 0; i < 4; ++i)
            buffer[static_cast<std::size_t> (i)] = static_cast<char> ((size >> (8 * i)) & 0xffu);
        return std::move (buffer);
    }

private:
    std::string buffer;
};

/** Reads the fields of one frame body (type byte included). Reading past the end sets failed() and yields
    zeros and empty text. */
class Reader
{
public:
    explicit Reader (std::string_view body) : data (body) {}

    Type type() { return static_cast<Type> (u8()); }

    std::uint8_t u8()
    {
        if (!need (1))
            return 0;
        return static_cast<std::uint8_t> (data[pos++]);
    }

    std::uint32_t u32()
    {
        if (!need (4))
            return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t> (static_cast<std::uint8_t> (data[pos++])) << (8 * i);
        return v;
    }

    std::uint64_t u64()
    {
        if (!need (8))
            return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= static_cast<std::uint64_t> (static_cast<std::uint8_t> (data[pos++])) << (8 * i);
        return v;
    }

    std::string_view text()
    {
        const auto size = u32();
        if (!need (size))
            return {};
        const auto s = data.substr (pos, size);
        pos += size;
        return s;
    }

    bool failed() const noexcept { return bad; }

private:
    bool need (std::size_t n)
    {
        if (bad || data.size() - pos < n)
        {
            bad = true;
            return false;
        }
        return true;
    }

    std::string_view data;
    std::size_t pos = 0;
    bool bad = false;
};

/** Collects incoming bytes and cuts them into frame bodies. */
class Splitter
{
public:
    /** A large frame arrives in many reads. Its room grows with the bytes that came, as a string grows (twice
        them at most), never with the length it announces: a peer that sends only a length costs nothing. */
    void append (const char* bytes, std::size_t size) { pending.append (bytes, size); }

    /** Moves the next complete frame body into body. False when none is complete yet, or when the peer sent
        an impossible length (then broken() is true). */
    bool next (std::string& body)
    {
        if (oversized || pending.size() - start < 4)
            return false;
        const auto size = peekSize();
        if (size == 0 || size > maxFrameSize)
        {
            oversized = true;
            return false;
        }
        if (pending.size() - start - 4 < size)
            return false;
        body.assign (pending, start + 4, size);
        start += 4 + size;
        if (start == pending.size())
        {
            // The room a large frame took goes back; small frames keep reusing theirs.
            if (pending.capacity() > keptCapacity)
                std::string().swap (pending);
            pending.clear();
            start = 0;
        }
        else if (start > (1u << 20) && start > pending.size() / 2)
        {
            pending.erase (0, start);
            start = 0;
        }
        return true;
    }

    bool broken() const noexcept { return oversized; }

    /** The room the splitter holds: at most twice the bytes it was given, whatever a length announces. */
    std::size_t room() const noexcept { return pending.capacity(); }

private:
    static constexpr std::size_t keptCapacity = 1u << 20;

    /** The length of the frame at start; four bytes of it must be there. */
    std::uint32_t peekSize() const noexcept
    {
        std::uint32_t size = 0;
        for (std::size_t i = 0; i < 4; ++i)
            size |= static_cast<std::uint32_t> (static_cast<std::uint8_t> (pending[start + i])) << (8 * i);
        return size;
    }

    std::string pending;
    std::size_t start = 0;
    bool oversized = false;
};

} // namespace tembrel::web::frames
