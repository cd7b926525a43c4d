#pragma once

#include "engine/RackEngine.h"

#include <map>
#include <memory>
#include <vector>

namespace tembrel::test
{
/** A sample of given frames at a rate, the same in both channels. */
inline Sample makeSample (double rate, std::vector<float> frames)
{
    Sample s;
    s.sampleRate = rate;
    s.left.assign (frames.begin(), frames.end());
    s.right.assign (frames.begin(), frames.end());
    return s;
}

/** An engine prepared at a rate, a project and the output rendered so far. */
struct EngineRig
{
    std::unique_ptr<RackEngine> engine;
    std::unique_ptr<Project> project = std::make_unique<Project> ();
    const Sample* instrumentSamples[numInstruments]{};
    std::vector<float> left, right;
    double bpm = 120.0;
    bool bypass = false;

    explicit EngineRig (double rate = 48000.0) : engine (std::make_unique<RackEngine> (prepared (rate))) {}

    Lane& lane (int index) { return project->lanes[index]; }

    /** Enables a lane at unity gain: a full-velocity hit reaches each channel times cos(pi / 4). */
    Lane& enable (int index, int instrument = 0, int uid = 0, const Sample* sample = nullptr)
    {
        Lane& l = project->lanes[index];
        l.enabled = true;
        l.instrument = instrument;
        l.uid = uid;
        l.gain = 1.0f;
        l.laneSample = sample;
        return l;
    }

    void hit (int laneIndex, int articulation = 0, int velocity = 127, int stepIndex = 0,
              const Sample* preview = nullptr)
    {
        startVoice (*engine, project->lanes, laneIndex, stepIndex, velocity, articulation, preview, instrumentSamples);
    }

    /** Renders `count` more samples in calls of at most `call` samples. */
    void render (int count, int call = 512)
    {
        const auto start = left.size ();
        left.resize (start + (size_t) count, 0.0f);
        right.resize (start + (size_t) count, 0.0f);
        for (int done = 0; done < count; done += call)
        {
            const int n = std::min (call, count - done);
            renderRange (*engine, *project, left.data (), right.data (), (int) start + done, n, bpm, bypass);
        }
    }

    int soundingVoices () const
    {
        int n = 0;
        for (const auto& v : engine->voices)
            n += v.sounding ? 1 : 0;
        return n;
    }

private:
    /** Preparing takes a while: each rate is prepared once and copied. */
    static const RackEngine& prepared (double rate)
    {
        static std::map<double, std::unique_ptr<RackEngine>> engines;
        auto& slot = engines[rate];
        if (slot == nullptr)
        {
            slot = std::make_unique<RackEngine> ();
            prepareEngine (*slot, rate);
        }
        return *slot;
    }
};
} // namespace tembrel::test
