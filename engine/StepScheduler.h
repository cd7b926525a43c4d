#pragma once

#include "BlockEvent.h"
#include "Project.h"

namespace tembrel
{
/** True when any enabled lane has its solo switch on. */
bool anyLaneSoloed (const Lane (&lanes)[numLanes]) noexcept;

/** Enabled, not muted and, while any enabled lane is soloed, soloed itself. */
inline bool isLaneAudible (const Lane& lane, bool soloActive) noexcept
{
    return lane.enabled && !lane.mute && (!soloActive || lane.solo);
}

/** Appends one event per sequenced hit of the audible lanes that falls in samples [first, first + count)
    of the block, with every lane looping its own length from the pattern origin `originPpq`. */
void scheduleSteps (const Project& project, int first, int count, double originPpq, const BlockTiming& timing,
                    BlockEventList& list) noexcept;

} // namespace tembrel
