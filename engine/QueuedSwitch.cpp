#include "AudioEngine.h"
#include "MidiOutput.h"
#include "StepScheduler.h"

#include <algorithm>
#include <cmath>

// Lists the sequenced hits of samples [first, first + count) of the block. When an armed pattern switch falls
// inside them, the old lanes play up to the switch and the queued lanes (scene slot 0) from it, starting on their
// own first step exactly at the switch beat. A switch that rounds to the range's end belongs to what follows, which
// performs it at its first sample. Returns the split sample, or -1 when the range holds no switch.
int tembrel::AudioEngine::scheduleBlock (const tembrel::BlockTiming& timing, int first, int count,
                                         tembrel::BlockEventList& events) noexcept
{
    const double switchPpq = audioProject.pendingPpq;
    const int end = first + count;

    int split = end;
    if (audioProject.pendingArmed && timing.ppqAt (end) > switchPpq)
    {
        const double exact = std::floor (timing.sampleAt (switchPpq) + 1.0e-7);
        split = exact <= first ? first : (exact >= end ? end : static_cast<int> (exact));
    }

    if (split == end)
    {
        tembrel::scheduleSteps (audioProject, first, count, originPpq.load(), timing, events);
        return -1;
    }

    tembrel::scheduleSteps (audioProject, first, split - first, originPpq.load(), timing, events);

    // Only the lanes of the scratch project are read for the rest of the range.
    const auto& queued = audioProject.sceneSlots[0].lanes;
    std::copy (std::begin (queued), std::end (queued), std::begin (nextProject.lanes));

    events.add ({split, -1, -2, 0, 0});
    tembrel::scheduleSteps (nextProject, split, end - split, switchPpq, timing, events);
    return split;
}

void tembrel::AudioEngine::performQueuedSwitch (int offset) noexcept
{
    originPpq = audioProject.pendingPpq;

    const auto& queued = audioProject.sceneSlots[0].lanes;
    std::copy (std::begin (queued), std::end (queued), std::begin (audioProject.lanes));
    tembrel::remapLanes (rack, audioProject.lanes);

    audioProject.pendingArmed = false;
    appliedQueueId = audioProject.pendingQueueId;

    tembrel::MidiOutput{midiOut, pendingNoteOffs, sampleClock, sampleRate}.sendAllNotesOff (offset);
}
