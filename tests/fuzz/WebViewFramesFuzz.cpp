// Bytes from the web-view helper's socket: cut into frames, each read field by field as its type says; the frames
// of the page's request bodies (begin, part, end) go into the bodies the program gathers, beside a plain model of
// what each body must come to.
#include "webview/component/ArrivingBodies.h"
#include "webview/protocol/HelperFrames.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

using namespace tembrel::web::frames;

namespace
{
// Small, so that bodies over it and bodies within it both come from short inputs.
constexpr std::size_t bodyLimit = 4096;

void require (bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf (stderr, "WebViewFrames: %s\n", what);
    std::abort();
}

juce::String pathOf (std::string_view text) { return juce::String::fromUTF8 (text.data(), (int) text.size()); }

/** A request's body as the frames describe it: every part, in order, whatever the limit. */
struct Expected
{
    juce::String path;
    std::string bytes;
};

/** The body frames, given to the program's gatherer as the component gives them, and checked against the model:
    an end answers only a request that began and has not ended; its path is the one it began with; its body is
    complete exactly when it ended complete within the limit, and then holds exactly the parts' bytes. */
class Bodies
{
public:
    void begin (Reader& in)
    {
        const auto id = in.u64();
        const auto path = pathOf (in.text());
        const auto declared = in.u64();
        if (in.failed())
            return;
        gathered.begin (id, path, declared);
        expected[id] = {path, {}};
    }

    void add (Reader& in)
    {
        const auto id = in.u64();
        const auto part = in.text();
        if (in.failed())
            return;
        gathered.add (id, part);
        if (const auto found = expected.find (id); found != expected.end())
            found->second.bytes.append (part);
    }

    void end (Reader& in)
    {
        const auto id = in.u64();
        const auto outcome = static_cast<PostOutcome> (in.u8());
        if (in.failed())
            return;
        const auto ended = gathered.end (id, outcome == PostOutcome::complete);
        const auto found = expected.find (id);
        require (ended.has_value() == (found != expected.end()), "an end answered a request that never began");
        if (!ended.has_value())
            return;
        const auto& body = found->second;
        require (ended->path == body.path, "an ended request lost its path");
        const bool complete = outcome == PostOutcome::complete && body.bytes.size() <= bodyLimit;
        require (ended->complete == complete, "a body's completeness differs from its frames'");
        require (complete == (ended->body != nullptr), "a complete body without bytes, or bytes of an incomplete one");
        if (complete)
            require (std::string_view (reinterpret_cast<const char*> (ended->body->bytes.data()),
                                       ended->body->bytes.size()) == body.bytes,
                     "a body's bytes differ from its parts'");
        expected.erase (found);
    }

private:
    tembrel::web::ArrivingBodies gathered{bodyLimit};
    std::map<std::uint64_t, Expected> expected;
};

void readFields (Type type, Reader& reader, Bodies& bodies)
{
    switch (type)
    {
        case Type::navigate:
        case Type::newWindow:
        case Type::pageMessage:
        case Type::loadFinished:
        case Type::fatal:
            (void) reader.text();
            break;
        case Type::evaluate:
        case Type::resourceRequest:
        case Type::navigationRequest:
            (void) reader.u64();
            (void) reader.text();
            break;
        case Type::resourceReply:
            (void) reader.u64();
            (void) reader.u32();
            (void) reader.text();
            (void) reader.text();
            break;
        case Type::navigationDecision:
            (void) reader.u64();
            (void) reader.u8();
            break;
        case Type::visibility:
            (void) reader.u8();
            break;
        case Type::ready:
            (void) reader.u64();
            break;
        case Type::evaluationResult:
            (void) reader.u64();
            (void) reader.u8();
            (void) reader.text();
            break;
        case Type::download:
            (void) reader.text();
            (void) reader.text();
            break;
        case Type::postRequest:
            bodies.begin (reader);
            break;
        case Type::postBody:
            bodies.add (reader);
            break;
        case Type::postEnd:
            bodies.end (reader);
            break;
    }
    (void) reader.failed();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    Splitter splitter;
    Bodies bodies;
    // Arrive in two pieces, as a socket may deliver them.
    const auto half = size / 2;
    splitter.append (reinterpret_cast<const char*> (data), half);
    std::string body;
    for (int pass = 0; pass < 2; ++pass)
    {
        // Whatever the lengths announce, the splitter holds room only for what came.
        require (splitter.room() <= std::max<std::size_t> (2 * (pass == 0 ? half : size), 64),
                 "a length prefix reserved more than the bytes that arrived");
        while (splitter.next (body))
        {
            Reader reader (body);
            readFields (reader.type(), reader, bodies);
        }
        if (pass == 0)
            splitter.append (reinterpret_cast<const char*> (data) + half, size - half);
    }
    return 0;
}
