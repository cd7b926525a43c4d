// The page's "project" request: a whole song applied to the engine, then read back.
#include "FuzzSupport.h"

#include "engine/NestingLimits.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::var song;
    juce::String error;
    if (! tembrel::parseJsonLimited (tembrel::fuzz::textOf (data, size), song, error))
        return 0;

    auto& processor = tembrel::fuzz::reusedProcessor();
    try
    {
        processor.nativeCommand ("project", song, -1);
        (void) processor.nativeCommand ("state", {}, -1);
    }
    catch (const std::exception&)
    {
        // A refused song: the command's Spanish sentence, as the page would get it.
    }
    return 0;
}
