#include "EngineHost.h"

#include <cstdio>
#include <iostream>
#include <string>

// tembrel-engine-host [--block N]: reads one request per line on stdin, writes one reply per line.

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

    for (std::string line; std::getline (std::cin, line);)
    {
        const auto reply = host.handleLine (line.data(), line.size());
        std::fputs (reply.toRawUTF8(), stdout);
        std::fputc ('\n', stdout);
        std::fflush (stdout);
    }
    return 0;
}
