#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tembrel
{
/** The reading rules for members of the page's JSON documents. A member of something that is not an
    object (an array included) reads as absent; a member present with null reads as 0, false or the
    empty text, not as the default. */

/** The member when `object` is a JSON object holding it, else nullptr (absent). */
const juce::var* findMember (const juce::var& object, const juce::Identifier& name) noexcept;

/** Number rule: absent or not finite gives the default; else the value as juce::var converts it. */
double getNumber (const juce::var& object, const juce::Identifier& name, double fallback) noexcept;

/** Switch rule: absent gives the default; else the value as juce::var converts it to a boolean. */
bool getSwitch (const juce::var& object, const juce::Identifier& name, bool fallback) noexcept;

/** Text rule: absent gives the default; else the value's text form (null gives the empty text). */
juce::String getText (const juce::var& object, const juce::Identifier& name, const juce::String& fallback = {});

/** Truncates toward zero, saturating at the int32 range (NaN gives 0), so no cast is ever undefined. */
int32_t truncateToInt (double value) noexcept;

/** Narrows to float, saturating at the float range (NaN stays NaN for the clamp to replace). */
float narrowToFloat (double value) noexcept;

/** An integer member read by the number rule and truncated. */
inline int32_t getInt (const juce::var& object, const juce::Identifier& name, int32_t fallback) noexcept
{
    return truncateToInt (getNumber (object, name, (double) fallback));
}

} // namespace tembrel
