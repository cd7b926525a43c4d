#pragma once

#include "engine/Project.h"

namespace tembrel::test
{
/** The heaviest project the rack can hold: 80 lanes, every step on, EQ, compressors, sends on every bus,
    long gates that retrigger on every step and notes spread over all sixteen channels. */
inline void makeBusyProject (Project& p)
{
    p.bpm = 140.0;
    p.reverbLevel = 1.0f;
    p.delayLevel = 1.0f;
    for (int i = 0; i < numLanes; ++i)
    {
        auto& lane = p.lanes[i];
        lane = Lane{};
        lane.uid = i + 1;
        lane.enabled = true;
        lane.instrument = i % numInstruments;
        lane.channel = 1 + i % 16;
        lane.length = 32 - i % 5;
        lane.gate = 400.0f;
        lane.audioBus = i % 3;
        lane.gain = 0.8f;
        lane.pan = (float) (i % 9 - 4) / 4.0f;
        lane.low = 3.0f;
        lane.mid = -4.0f;
        lane.midHz = 1200.0f;
        lane.high = 2.0f;
        lane.threshold = -24.0f;
        lane.ratio = 4.0f;
        lane.attack = 5.0f;
        lane.release = 80.0f;
        lane.makeup = 3.0f;
        lane.reverb = 0.4f;
        lane.delay = 0.3f;
        for (int k = 0; k < numSteps; ++k)
        {
            lane.steps[k].on = true;
            lane.steps[k].velocity = 60 + (k * 7 + i) % 68;
            lane.steps[k].art = (k + i) % numArticulations;
            lane.steps[k].offset = (float) ((k + i) % 7 - 3);
        }
    }
}
} // namespace tembrel::test
