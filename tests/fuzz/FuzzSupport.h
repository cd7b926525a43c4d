#pragma once

// Shared by the fuzz harnesses: JUCE's message manager (the parameter tree needs one) and processors made
// the way the standalone wrapper makes them.

#include "support/ProcessorFixture.h"

#include <cstddef>
#include <cstdint>

/** The entry point every harness defines: libFuzzer, or the corpus runner, calls it once per input. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace tembrel::fuzz
{
/** JUCE stays initialised until the process ends: nothing is torn down at exit, where the order of
    static destruction would pull the message manager from under the processor. */
inline void initialiseJuce()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    (void) juce;
}

/** A processor that lives across inputs and is made again every `uses` inputs, so that a harness stays fast
    while the sample store and bank of one processor never fill up. A harness that compares two processors asks
    for each of its own (`slot`) once per input: both are then made again together. */
template <int slot = 0> TembrelProcessor& reusedProcessor (int uses = 200)
{
    initialiseJuce();
    static TembrelProcessor* processor = nullptr;
    static int count = 0;
    if (processor == nullptr || ++count >= uses)
    {
        delete processor;
        processor = tembrel::test::makeStandaloneProcessor().release();
        count = 0;
    }
    return *processor;
}

inline juce::String textOf (const std::uint8_t* data, std::size_t size)
{
    // Page messages and files reach the parsers as juce::String; raw bytes take the same road as the
    // page link and the file loader (valid UTF-8 or an 8-bit guess).
    return juce::String::createStringFromData (data, (int) std::min (size, (std::size_t) 1 << 28));
}
} // namespace tembrel::fuzz
