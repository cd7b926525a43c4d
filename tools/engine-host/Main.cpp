#include "EngineHost.h"

#include "editor/SampleImport.h"
#include "engine/LargePages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/types.h>
#include <vector>

// tembrel-engine-host [--block N]: reads one request per line on stdin, writes one reply per line.
// A line "POST <id> <length> <path>" is followed by <length> bytes of body: the page's POST request to the editor
// (the request-body channel), answered as the editor answers it.

namespace
{
// Reads the body after a POST line from stdin; a body over the editor's limit is read and dropped, as the web view
// drops it.
juce::String handlePost (EngineHost& host, const juce::String& line)
{
    const auto fields = juce::StringArray::fromTokens (line, " ", "");
    const auto id = fields[1].getLargeIntValue();
    const auto size = (size_t) juce::jmax ((juce::int64) 0, fields[2].getLargeIntValue());
    const auto path = line.fromFirstOccurrenceOf (fields[2] + " ", false, false);
    const bool complete = size <= tembrel::sampleImport::maxBodySize;
    std::vector<char> body (complete ? size : 0);
    for (size_t left = size; left > 0;)
    {
        char discard[65536];
        auto* into = complete ? body.data() + (size - left) : discard;
        const auto got = std::fread (into, 1, complete ? left : std::min (left, sizeof (discard)), stdin);
        if (got == 0)
            break;
        left -= got;
    }
    return host.handlePost (id, path, body.data(), body.size(), complete);
}
} // namespace

int main (int argc, char** argv)
{
    int blockSize = 480;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg (argv[i]);
        if (arg == "--block" && i + 1 < argc)
            blockSize = juce::String (argv[++i]).getIntValue();
        else
            blockSize = 0;
    }
    if (blockSize < 1 || blockSize > 65536)
    {
        std::fputs ("usage: tembrel-engine-host [--block N]   (N from 1 to 65536, default 480)\n", stderr);
        return 2;
    }

    // The parameter tree needs a message manager; no display is needed.
    juce::ScopedJuceInitialiser_GUI juce;
    EngineHost host (blockSize);

    // POSIX getline: one buffer for every line, read a megabyte at a time (a sample's request is 35 MB, a
    // large state chunk's up to 180 MB).
    std::setvbuf (stdin, nullptr, _IOFBF, 1 << 20);
    // The buffer is made for the largest request once, in huge pages where the kernel has them;
    // getline grows it by itself should a line be longer still.
    size_t capacity = 64 << 20;
    auto* line = static_cast<char*> (std::aligned_alloc (tembrel::LargePageAllocator<char>::hugePage, capacity));
    if (line == nullptr)
        capacity = 0;
    else
        tembrel::adviseHugePages (line, capacity);
    for (ssize_t length; (length = ::getline (&line, &capacity, stdin)) >= 0;)
    {
        if (length > 0 && line[length - 1] == '\n')
            --length;
        const auto reply = std::strncmp (line, "POST ", 5) == 0
                               ? handlePost (host, juce::String::fromUTF8 (line, (int) length))
                               : host.handleLine (line, (size_t) length);
        std::fputs (reply.toRawUTF8(), stdout);
        std::fputc ('\n', stdout);
        std::fflush (stdout);
    }
    std::free (line);
    return 0;
}
