#include "StepScheduler.h"
#include "AudioEngine.h"

#include <algorithm>

// Note-ons from the host play every audible lane on their channel whose notes include them, whether or
// not the transport runs. After a pattern switch in the block they reach the queued lanes.
void tembrel::AudioEngine::addMidiInputEvents (const juce::MidiBuffer& input, int numSamples, int split,
                                           tembrel::BlockEventList& events) noexcept
{
    const bool soloBefore = tembrel::anyLaneSoloed (audioProject.lanes);
    const bool soloAfter = split >= 0 && tembrel::anyLaneSoloed (nextProject.lanes);

    for (const auto metadata : input)
    {
        // Raw bytes: building a juce::MidiMessage could allocate for a long system message.
        if (metadata.numBytes < 3 || (metadata.data[0] & 0xf0) != 0x90)
            continue;

        const int velocity = metadata.data[2] & 0x7f;
        if (velocity == 0)
            continue;

        const int channel = (metadata.data[0] & 0x0f) + 1;
        const int note = metadata.data[1] & 0x7f;
        const int offset = std::clamp (metadata.samplePosition, 0, numSamples - 1);

        const bool afterSplit = split >= 0 && metadata.samplePosition >= split;
        const auto& lanes = afterSplit ? nextProject.lanes : audioProject.lanes;
        const bool soloActive = afterSplit ? soloAfter : soloBefore;

        for (int laneIndex = 0; laneIndex < tembrel::numLanes; ++laneIndex)
        {
            const auto& lane = lanes[laneIndex];
            if (!tembrel::isLaneAudible (lane, soloActive) || lane.channel != channel)
                continue;

            const int articulation = tembrel::articulationForNote (lane, note);
            if (articulation >= 0)
                events.add ({offset, laneIndex, tembrel::midiInputStep, velocity, articulation});
        }
    }
}
