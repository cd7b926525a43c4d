// JSON text as it arrives from the page, project files and saved states.
#include "FuzzSupport.h"

#include "engine/JsonText.h"
#include "engine/NestingLimits.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::var value;
    juce::String error;
    if (tembrel::parseJsonLimited (tembrel::fuzz::textOf (data, size), value, error))
        (void) tembrel::toJsonText (value); // what was read can be written again
    return 0;
}
