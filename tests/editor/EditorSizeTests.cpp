/*
 * Checks how initialSize turns the primary display's user area into the editor's first size, each
 * dimension on its own, and what it picks when there is no primary display.
 */
#include "editor/EditorSize.h"

#include <gtest/gtest.h>

TEST (EditorSize, FollowsThePrimaryUserAreaEachDimensionAlone)
{
    // Widths of 1520 or more give 1440, 1000 gives 920, and 980 or less gives 900; the 2560 x 700
    // and 640 x 1200 rows show that width and height are settled separately.
    const struct
    {
        int areaWidth, areaHeight, width, height;
    } cases[] = {
        {1520, 1060, 1440, 960}, {1521, 1061, 1440, 960}, {3840, 2160, 1440, 960},
        {1000, 800, 920, 700},   {980, 750, 900, 650},    {979, 749, 900, 650},
        {2560, 700, 1440, 650},  {640, 1200, 900, 960},   {0, 0, 900, 650},
    };

    for (const auto& c : cases)
    {
        const auto size = tembrel::editorSize::initialSize (juce::Rectangle<int> (0, 40, c.areaWidth, c.areaHeight));
        EXPECT_EQ (size, juce::Point<int> (c.width, c.height)) << c.areaWidth << " x " << c.areaHeight;
    }
}

TEST (EditorSize, WithoutAPrimaryDisplay)
{
    EXPECT_EQ (tembrel::editorSize::initialSize (std::nullopt), juce::Point<int> (1440, 960));
}
