#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace tembrel
{
/** A new JSON object with its members set in the order given (replies and documents keep that order). */
juce::var makeObject (std::initializer_list<std::pair<juce::Identifier, juce::var>> members);

} // namespace tembrel
