// JSON text as it arrives from the page, project files and saved states.
#include "FuzzSupport.h"

#include "engine/JsonText.h"
#include "engine/NestingLimits.h"

#include <map>

namespace
{
// Walks read, the value parsed plainly, and leftOut, the same text parsed with long texts handed
// to the callback, in step; the shape is taken from read and leftOut must match it at every level.
bool sameExceptStandIns (const juce::var& read, const juce::var& leftOut,
                         const std::map<juce::DynamicObject*, juce::String>& standIns)
{
    // An object recorded in standIns must sit where read has a string equal to the recorded text;
    // a leftOut that is no object gives a null pointer, which is never a key in the map.
    if (const auto found = standIns.find (leftOut.getDynamicObject()); found != standIns.end())
        return read.isString() && read.toString() == found->second;
    if (const auto* items = read.getArray())
    {
        const auto* others = leftOut.getArray();
        if (others == nullptr || others->size() != items->size())
            return false;
        for (int i = 0; i < items->size(); ++i)
            if (!sameExceptStandIns (items->getReference (i), others->getReference (i), standIns))
                return false;
        return true;
    }
    if (auto* object = read.getDynamicObject())
    {
        auto* other = leftOut.getDynamicObject();
        const auto& properties = object->getProperties();
        // Names are compared by position, so the same properties in another order count as
        // different.
        if (other == nullptr || other->getProperties().size() != properties.size())
            return false;
        for (int i = 0; i < properties.size(); ++i)
            if (other->getProperties().getName (i) != properties.getName (i) ||
                !sameExceptStandIns (properties.getValueAt (i), other->getProperties().getValueAt (i), standIns))
                return false;
        return true;
    }
    // Any other pair is compared by its JSON text, each value written inside a one-element array.
    return tembrel::toJsonText (juce::Array<juce::var>{read}) == tembrel::toJsonText (juce::Array<juce::var>{leftOut});
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::var value;
    juce::String error;
    const auto text = tembrel::fuzz::textOf (data, size);
    if (!tembrel::parseJsonLimited (text, value, error))
        return 0;
    (void) tembrel::toJsonText (value); // what was read can be written again

    // Read with its long texts left in the text, it is the same value, each stand-in where its text was.
    std::string bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // Keyed by the address of each object the callback makes; a fresh object per call ties each
    // key to exactly one text.
    std::map<juce::DynamicObject*, juce::String> left;
    const tembrel::LongTexts longTexts{4, [&left] (char* utf8, size_t length)
                                       {
                                           juce::var standIn (new juce::DynamicObject());
                                           left[standIn.getDynamicObject()] =
                                               juce::String::fromUTF8 (utf8, (int) length);
                                           return standIn;
                                       }};
    juce::var leftOut;
    juce::String leftOutError;
    // The second parse reads the same bytes with maxNesting; if it fails, or its value differs
    // from the first, the trap stops the run as a crash the fuzzer records.
    if (!tembrel::parseJsonText (bytes.data(), bytes.size(), leftOut, leftOutError, tembrel::maxNesting, longTexts) ||
        !sameExceptStandIns (value, leftOut, left))
        __builtin_trap();
    return 0;
}
