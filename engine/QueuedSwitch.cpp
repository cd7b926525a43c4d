#include "MidiOutput.h"
#include "StepScheduler.h"
#include "AudioEngine.h"

#include <algorithm>
#include <cmath>

// Lists the block's sequenced hits. When an armed pattern switch falls inside the block, the old lanes
// play up to the switch and the queued lanes (scene slot 0) from it, starting on their own first step
// exactly at the switch beat. A switch that rounds to the block's end belongs to the next block, which
// performs it at its first sample. Returns the split sample, or -1 when the block holds no switch.
int tembrel::AudioEngine::scheduleBlock (const tembrel::BlockTiming& timing, int numSamples,
                                         tembrel::BlockEventList& events) noexcept
{
    const double switchPpq = audioProject.pendingPpq;

    int split = numSamples;
    if (audioProject.pendingArmed && timing.ppqAt (numSamples) > switchPpq)
    {
        const double exact = std::floor (timing.sampleAt (switchPpq) + 1.0e-7);
        split = exact <= 0.0 ? 0 : (exact >= numSamples ? numSamples : static_cast<int> (exact));
    }

    if (split == numSamples)
    {
        tembrel::scheduleSteps (audioProject, 0, numSamples, originPpq.load(), timing, events);
        return -1;
    }

    tembrel::scheduleSteps (audioProject, 0, split, originPpq.load(), timing, events);

    // Only the lanes of the scratch project are read for the rest of the block.
    const auto& queued = audioProject.sceneSlots[0].lanes;
    std::copy (std::begin (queued), std::end (queued), std::begin (nextProject.lanes));

    events.add ({split, -1, -2, 0, 0});
    tembrel::scheduleSteps (nextProject, split, numSamples - split, switchPpq, timing, events);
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
