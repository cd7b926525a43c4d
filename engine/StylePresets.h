#pragma once

#include "Project.h"

namespace tembrel
{
constexpr int numStylePresets = 56;

/** A built-in style: the page's style name, its tempo and the 32 steps of each instrument's lane. */
struct StylePreset
{
    const char* name; // UTF-8, exactly as the page writes it
    double bpm;
    Step steps[numInstruments][numSteps]; // instrument table order
};

/** The page's 29 modern styles, then its 27 latin styles; row 0 ("Pop · Radio") is the default groove.
    Generated from the page's pattern builder by tools/generate-style-presets.js. */
extern const StylePreset stylePresets[numStylePresets];

/** Replaces the rack with one style's tempo and 20 lanes, one per instrument; lanes 20..79 become default lanes.
    The index is clamped to the table. Scene slots, counters and switches are left alone; nothing is published. */
void applyStylePreset (Project& project, int index) noexcept;

} // namespace tembrel
