#pragma once

#include "LargePages.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tembrel
{
/** Bytes held once and shared by everyone who keeps a pointer to them, in large-page memory: an imported file
    goes from the request that brought it to the sample bank's entry without a copy. Filled by its maker, then
    only read. */
struct SharedBytes : juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<SharedBytes>;

    LargeVector<std::uint8_t> bytes;
};

} // namespace tembrel
