#include "webview/protocol/HelperFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tembrel::web;

namespace
{
std::string frameOf (const std::string& text) { return frames::Writer (frames::Type::pageMessage).text (text).take(); }

/** Every body the splitter gives for `stream` handed over in reads of `piece` bytes. */
std::vector<std::string> split (const std::string& stream, std::size_t piece)
{
    frames::Splitter splitter;
    std::vector<std::string> bodies;
    std::string body;
    for (std::size_t at = 0; at < stream.size(); at += piece)
    {
        splitter.append (stream.data() + at, std::min (piece, stream.size() - at));
        while (splitter.next (body))
            bodies.push_back (body);
    }
    EXPECT_FALSE (splitter.broken());
    return bodies;
}
} // namespace

TEST (HelperFrames, ALargeFrameInManyReadsAndTheSmallOnesAroundItComeOutWhole)
{
    // A page's sample: megabytes of text, read 64 KiB at a time as the socket gives it, between small frames,
    // and a frame whose length starts in one read and ends in the next.
    std::string large (3 * 1024 * 1024 + 17, 'x');
    for (std::size_t i = 0; i < large.size(); i += 4099)
        large[i] = static_cast<char> ('a' + i % 26);
    const std::vector<std::string> texts = {"before", large, "after", std::string (70000, 'y'), "last"};
    std::string stream;
    for (const auto& text : texts)
        stream += frameOf (text);

    for (const std::size_t piece : {std::size_t (65536), std::size_t (4093), std::size_t (3), stream.size()})
    {
        const auto bodies = split (stream, piece);
        ASSERT_EQ (bodies.size(), texts.size()) << "reads of " << piece;
        for (std::size_t i = 0; i < texts.size(); ++i)
        {
            frames::Reader in (bodies[i]);
            EXPECT_EQ (in.type(), frames::Type::pageMessage);
            EXPECT_EQ (in.text(), texts[i]) << "frame " << i << ", reads of " << piece;
            EXPECT_FALSE (in.failed());
        }
    }
}

TEST (HelperFrames, AnImpossibleLengthBreaksTheChannel)
{
    frames::Splitter splitter;
    const char header[] = {'\xff', '\xff', '\xff', '\x7f', 0};
    splitter.append (header, sizeof header);
    std::string body;
    EXPECT_FALSE (splitter.next (body));
    EXPECT_TRUE (splitter.broken());
}

TEST (HelperFrames, ALengthReservesNoMoreRoomThanTheBytesThatCame)
{
    // [what arrives]: a length alone announcing the largest frame, and the start of a large frame in small reads.
    const auto large = frameOf (std::string (3 * 1024 * 1024, 'x'));
    const std::vector<std::string> arrivals = {std::string ("\x00\x00\x00\x20S", 5), large.substr (0, 70000)};
    for (const auto& arrived : arrivals)
    {
        frames::Splitter splitter;
        std::size_t given = 0;
        for (std::size_t at = 0; at < arrived.size(); at += 4093)
        {
            const auto piece = std::min<std::size_t> (4093, arrived.size() - at);
            splitter.append (arrived.data() + at, piece);
            given += piece;
            EXPECT_LE (splitter.room(), std::max<std::size_t> (2 * given, 64)) << "after " << given << " bytes";
        }
        std::string body;
        EXPECT_FALSE (splitter.next (body));
        EXPECT_FALSE (splitter.broken());
    }
}
