/*
 * Loads a built-in style into a project: every lane is reset first, then the preset's tempo and
 * step rows fill one enabled lane per instrument.
 */
#include "StylePresets.h"

#include <algorithm>
#include <iterator>

namespace tembrel
{
void applyStylePreset (Project& project, int index) noexcept
{
    for (auto& lane : project.lanes)
        lane = Lane{};

    const auto& preset = stylePresets[std::clamp (index, 0, numStylePresets - 1)];
    project.bpm = preset.bpm;

    for (int k = 0; k < numInstruments; ++k)
    {
        auto& lane = project.lanes[k];
        lane.instrument = k;
        lane.uid = k + 1;
        lane.enabled = true;
        std::copy (std::begin (preset.steps[k]), std::end (preset.steps[k]), std::begin (lane.steps));
    }
}

} // namespace tembrel
