#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tembrel
{
/** The reading rules for members of the page's JSON documents. A member of something that is not an
    object (an array included) reads as absent; a member present with null reads as 0, false or the
    empty text, not as the default. */

/** The members of a JSON object, looked up once (finding the object behind a var is a dynamic cast);
    empty for anything that is not an object. */
class Members
{
public:
    explicit Members (const juce::var& object) noexcept;

    /** The member, or nullptr when absent. */
    const juce::var* find (const juce::Identifier& name) const noexcept
    {
        return set != nullptr ? set->getVarPointer (name) : nullptr;
    }

    /** The member, or a void value when absent. */
    const juce::var& operator[] (const juce::Identifier& name) const noexcept;

private:
    const juce::NamedValueSet* set = nullptr;
};

/** Number rule: absent or not finite gives the default; else the value as juce::var converts it. */
double getNumber (const Members& object, const juce::Identifier& name, double fallback) noexcept;

/** Switch rule: absent gives the default; else the value as juce::var converts it to a boolean. */
bool getSwitch (const Members& object, const juce::Identifier& name, bool fallback) noexcept;

/** Text rule: absent gives the default; else the value's text form (null gives the empty text, an array or
    object its JSON text cut short, never the address JUCE would print). */
juce::String getText (const Members& object, const juce::Identifier& name, const juce::String& fallback = {});

/** The member when `object` is a JSON object holding it, else nullptr (absent). */
inline const juce::var* findMember (const juce::var& object, const juce::Identifier& name) noexcept
{
    return Members (object).find (name);
}

inline double getNumber (const juce::var& object, const juce::Identifier& name, double fallback) noexcept
{
    return getNumber (Members (object), name, fallback);
}

inline bool getSwitch (const juce::var& object, const juce::Identifier& name, bool fallback) noexcept
{
    return getSwitch (Members (object), name, fallback);
}

inline juce::String getText (const juce::var& object, const juce::Identifier& name, const juce::String& fallback = {})
{
    return getText (Members (object), name, fallback);
}

/** Truncates toward zero, saturating at the int32 range (NaN gives 0), so no cast is ever undefined. */
int32_t truncateToInt (double value) noexcept;

/** Narrows to float, saturating at the float range (NaN stays NaN for the clamp to replace). */
float narrowToFloat (double value) noexcept;

/** An integer member read by the number rule and truncated. */
inline int32_t getInt (const Members& object, const juce::Identifier& name, int32_t fallback) noexcept
{
    return truncateToInt (getNumber (object, name, (double) fallback));
}

inline int32_t getInt (const juce::var& object, const juce::Identifier& name, int32_t fallback) noexcept
{
    return getInt (Members (object), name, fallback);
}

} // namespace tembrel
