// A project file's native document (or bare song) loaded into a processor.
#include "FuzzSupport.h"

#include "engine/NestingLimits.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::var document;
    juce::String error;
    if (! tembrel::parseJsonLimited (tembrel::fuzz::textOf (data, size), document, error))
        return 0;

    auto& processor = tembrel::fuzz::reusedProcessor (50);
    if (processor.bridge.loadNativeDocument (document, error))
        (void) processor.bridge.buildNativeDocument();
    return 0;
}
