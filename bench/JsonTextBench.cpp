// What hostile JSON text costs the reader: objects with as many members as one object may have, as many
// member names as one document may use, and the 200,000-member object that is refused. Every case reads
// text of about the same size, so a cost that grows faster than the text shows as a larger time.

#include "engine/JsonText.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int textBytes = 8 * 1024 * 1024;

/** `{"k0": 0, "k1": 0, ...}` with `members` members named from `firstName` on. */
std::string objectText (int members, int firstName)
{
    std::string text = "{";
    for (int i = 0; i < members; ++i)
        text += (i > 0 ? ",\"k" : "\"k") + std::to_string (firstName + i) + "\":0";
    return text + "}";
}

/** An array of objects of `members` members each, about `textBytes` long; the names repeat every
    `distinctNames` names. */
juce::String arrayOfObjects (int members, int distinctNames)
{
    std::string text = "[";
    for (int first = 0; text.size() < (size_t) textBytes; first = (first + members) % distinctNames)
        text += (text.size() > 1 ? "," : "") + objectText (members, first);
    return juce::String::fromUTF8 (text.data(), (int) text.size()) + "]";
}

void parse (benchmark::State& state, const juce::String& text, bool accepted)
{
    juce::var value;
    juce::String error;
    for (auto _ : state)
    {
        if (tembrel::parseJsonText (text, value, error) != accepted)
            state.SkipWithError (error.toRawUTF8());
        benchmark::DoNotOptimize (value);
    }
    state.SetBytesProcessed (state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}

void BM_ObjectsOfEightMembers (benchmark::State& s) { parse (s, arrayOfObjects (8, 8), true); }
void BM_ObjectsOfTheMostMembers (benchmark::State& s)
{
    parse (s, arrayOfObjects (tembrel::maxObjectMembers, tembrel::maxObjectMembers), true);
}
void BM_TheMostNamesInObjectsOfTheMostMembers (benchmark::State& s)
{
    parse (s, arrayOfObjects (tembrel::maxObjectMembers, tembrel::maxMemberNames), true);
}
void BM_RefusedObjectOf200000Members (benchmark::State& s)
{
    const auto text = objectText (200000, 0);
    parse (s, juce::String::fromUTF8 (text.data(), (int) text.size()), false);
}
} // namespace

BENCHMARK (BM_ObjectsOfEightMembers)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ObjectsOfTheMostMembers)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TheMostNamesInObjectsOfTheMostMembers)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RefusedObjectOf200000Members)->Unit (benchmark::kMillisecond);
