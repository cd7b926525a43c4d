/*
 * Implements the reading rules for members of the page's JSON. Members finds an object's property
 * set once, and each getter looks a name up in it, falling back to the default only when the
 * member is absent or, for numbers, not finite. The two narrowing helpers saturate out-of-range
 * doubles, so the casts to int32 and float stay defined.
 */
#include "WebDocumentReading.h"

#include "../engine/JsonText.h"

#include <cmath>
#include <limits>

namespace tembrel
{
// Only a DynamicObject gives a property set; arrays, text and void leave the set null, so every
// lookup reports the member as absent.
Members::Members (const juce::var& object) noexcept
{
    if (auto* o = object.getDynamicObject())
        set = &o->getProperties();
}

const juce::var& Members::operator[] (const juce::Identifier& name) const noexcept
{
    // One shared void value, so an absent member can still be returned by reference without a
    // temporary.
    static const juce::var absent;
    const auto* member = find (name);
    return member != nullptr ? *member : absent;
}

double getNumber (const Members& object, const juce::Identifier& name, double fallback) noexcept
{
    const auto* member = object.find (name);
    if (member == nullptr)
        return fallback;

    // A member present with null converts to 0; one that is present but not finite, such as
    // infinity, falls back as if it were absent.
    const auto value = static_cast<double> (*member);
    return std::isfinite (value) ? value : fallback;
}

bool getSwitch (const Members& object, const juce::Identifier& name, bool fallback) noexcept
{
    const auto* member = object.find (name);
    return member != nullptr ? static_cast<bool> (*member) : fallback;
}

juce::String getText (const Members& object, const juce::Identifier& name, const juce::String& fallback)
{
    const auto* member = object.find (name);
    return member != nullptr ? textOfValue (*member) : fallback;
}

int32_t truncateToInt (double value) noexcept
{
    // NaN compares false with both bounds, so it has to be caught before them.
    if (std::isnan (value))
        return 0;
    constexpr double lowest = (double) std::numeric_limits<int32_t>::min();
    constexpr double highest = (double) std::numeric_limits<int32_t>::max();
    // Values at or beyond the bounds saturate, e.g. 3e9 gives 2147483647, so the cast below only
    // sees values in range; it truncates toward zero, e.g. -2.7 gives -2.
    if (value <= lowest)
        return std::numeric_limits<int32_t>::min();
    if (value >= highest)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t> (value);
}

float narrowToFloat (double value) noexcept
{
    // NaN fails both comparisons and reaches the cast unchanged; infinities clamp to the largest
    // finite float of their sign.
    constexpr double largest = (double) std::numeric_limits<float>::max();
    if (value > largest)
        return std::numeric_limits<float>::max();
    if (value < -largest)
        return -std::numeric_limits<float>::max();
    return static_cast<float> (value);
}

} // namespace tembrel
