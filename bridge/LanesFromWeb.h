#pragma once

#include "../engine/Project.h"

#include <juce_core/juce_core.h>

#include "Refusal.h"

#include <functional>

namespace tembrel
{
/** Asset id to decoded sample, or null when the sample bank holds no such id. */
using SampleLookup = std::function<const Sample*(const juce::String&)>;

/** Fills a block of 80 lanes with the native lane defaults (all disabled). */
void resetLanes (Lane* block) noexcept;

/** Resets the block and fills lane n from the n-th entry of a web "lanes" array of `stepCount`-step
    lanes. Nothing is clamped here. Throws a Refusal with the first invalid lane's text. */
void lanesFromWeb (const juce::var& lanes, int stepCount, Lane* block, const SampleLookup& lookup);

/** The checks of lanesFromWeb alone, in the same order, with the same refusals; reads no values. */
void checkWebLanes (const juce::var& lanes, int stepCount);

/** Every enabled lane sends MIDI only ("mode"."midiOnly"). */
void makeLanesMidiOnly (Lane* block) noexcept;

} // namespace tembrel
