#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace tembrel::editorSize
{
constexpr int minimumWidth = 900;
constexpr int minimumHeight = 650;
constexpr int maximumWidth = 2400;
constexpr int maximumHeight = 1800;

/** The editor's first size: the primary display's user area less a margin (80 across, 100 down), each
    dimension kept between the minimum and 1440 x 960; 1440 x 960 when there is no primary display. */
juce::Point<int> initialSize (std::optional<juce::Rectangle<int>> primaryUserArea);
} // namespace tembrel::editorSize
