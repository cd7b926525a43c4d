/*
 * Picks the editor's first size from the primary display's user area, kept between the minimum
 * size and the preferred 1440 x 960.
 */
#include "EditorSize.h"

namespace tembrel::editorSize
{
namespace
{
    constexpr int preferredWidth = 1440;
    constexpr int preferredHeight = 960;
} // namespace

juce::Point<int> initialSize (std::optional<juce::Rectangle<int>> primaryUserArea)
{
    if (!primaryUserArea.has_value())
        return {preferredWidth, preferredHeight};

    // For example, a 1280 x 800 area gives 1200 x 700, and a 900 x 600 area gives 900 x 650.
    return {juce::jlimit (minimumWidth, preferredWidth, primaryUserArea->getWidth() - 80),
            juce::jlimit (minimumHeight, preferredHeight, primaryUserArea->getHeight() - 100)};
}
} // namespace tembrel::editorSize
