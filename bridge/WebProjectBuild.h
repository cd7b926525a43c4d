#pragma once

#include "../engine/Project.h"

#include <juce_core/juce_core.h>

namespace tembrel
{
/** The web lanes of the enabled lanes of a block of 80, in slot order; a lane's id is its slot + 1. */
juce::Array<juce::var> lanesToWeb (const Lane* block);

/** A whole web project document built from a native project, for when the page has sent none. */
juce::var buildWebDocument (const Project& project);

} // namespace tembrel
