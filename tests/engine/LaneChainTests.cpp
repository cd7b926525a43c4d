#include "EngineRig.h"
#include "engine/BlockEvent.h"
#include "engine/SendEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace tembrel;
using tembrel::test::EngineRig;
using tembrel::test::makeSample;

namespace
{
const float quarterPan = 0.70710678f; // cos (pi / 4)

float decibels (float gain) { return 20.0f * std::log10 (gain); }

Sample steady (float value, size_t frames = 20000) { return makeSample (48000.0, std::vector<float> (frames, value)); }

const Sample impulse = makeSample (48000.0, {1.0f, 0.0f});
} // namespace

TEST (LaneChain, UnityPathAndPanLaw)
{
    struct Case
    {
        float pan, left, right;
    };
    const Case cases[] = {
        {0.0f, quarterPan, quarterPan},
        {-1.0f, 1.0f, 0.0f},
        {1.0f, 0.0f, 1.0f},
        {0.5f, 0.38268343f, 0.92387953f},
    };
    const Sample dc = steady (0.5f);
    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.enable (0, 0, 0, &dc).pan = c.pan;
        rig.hit (0);
        rig.render (300);
        for (size_t i : {(size_t) 0, (size_t) 1, (size_t) 299})
        {
            EXPECT_NEAR (rig.left[i], 0.5f * c.left, 1e-6) << c.pan << " @" << i;
            EXPECT_NEAR (rig.right[i], 0.5f * c.right, 1e-6) << c.pan << " @" << i;
        }
    }
}

TEST (LaneChain, CompressorAppliesItsCurveAndMakeup)
{
    struct Case
    {
        float threshold, ratio, inputDb, makeup, expectedDb;
    };
    const Case cases[] = {
        {-12.0f, 4.0f, -6.0f, 0.0f, -4.5f},    // 6 dB over at 4:1 keeps 1.5 dB of it
        {-12.0f, 4.0f, -6.0f, 3.0f, -1.5f},    // make-up applies after the curve
        {-12.0f, 4.0f, -18.0f, 3.0f, 3.0f},    // below the threshold only the make-up acts
        {-12.0f, 1.0f, -6.0f, 0.0f, 0.0f},     // ratio 1 never compresses
        {-24.0f, 12.0f, -6.0f, -6.0f, -22.5f}, // 18 dB over at 12:1
    };
    for (const auto& c : cases)
    {
        const float input = std::pow (10.0f, c.inputDb / 20.0f);
        const Sample dc = steady (input);
        EngineRig rig;
        auto& lane = rig.enable (0, 0, 0, &dc);
        lane.threshold = c.threshold;
        lane.ratio = c.ratio;
        lane.makeup = c.makeup;
        lane.attack = 1.0f;
        rig.hit (0);
        rig.render (4000);

        // A steady input holds the envelope at its level.
        EXPECT_NEAR (rig.engine->laneStates[0].envelope, input, 1e-5);
        EXPECT_NEAR (decibels (rig.left.back() / (input * quarterPan)), c.expectedDb, 0.01) << c.expectedDb;
        EXPECT_NEAR (decibels (rig.right.back() / (input * quarterPan)), c.expectedDb, 0.01);
    }
}

TEST (LaneChain, PeakingBandStaysBelowFourTenthsOfTheRate)
{
    // At 8 kHz any centre above 3,200 Hz acts as 3,200 Hz.
    const Sample noise = []
    {
        std::vector<float> v (4000);
        uint32_t x = 1;
        for (auto& f : v)
        {
            x = x * 1664525u + 1013904223u;
            f = (float) (x >> 8) / 16777216.0f - 0.5f;
        }
        return makeSample (8000.0, v);
    }();

    auto renderWithCentre = [&] (float hz, double rate)
    {
        EngineRig rig (rate);
        auto& lane = rig.enable (0, 0, 0, &noise);
        lane.mid = 12.0f;
        lane.midHz = hz;
        rig.hit (0);
        rig.render (1000);
        return rig.left;
    };
    const auto limited = renderWithCentre (3200.0f, 8000.0);
    EXPECT_EQ (renderWithCentre (4500.0f, 8000.0), limited);
    EXPECT_NE (renderWithCentre (3000.0f, 8000.0), limited);
    for (float v : limited)
        ASSERT_TRUE (std::isfinite (v));

    // At 48 kHz the same two centres are distinct bands.
    EXPECT_NE (renderWithCentre (4500.0f, 48000.0), renderWithCentre (3200.0f, 48000.0));
}

TEST (LaneChain, DelayEchoesEveryDottedEighthAtAThirdOfTheLevel)
{
    struct Case
    {
        double bpm;
        int spacing;
    };
    // 120 BPM: 375 ms; 20 BPM would be 2.25 s, longer than the line, so it is held at the line's end.
    for (const auto& c : {Case{120.0, 18000}, Case{20.0, 100800}})
    {
        EngineRig rig;
        rig.bpm = c.bpm;
        rig.enable (0, 0, 0, &impulse).delay = 1.0f;
        rig.hit (0);
        rig.render (3 * c.spacing + 100, 480);

        float expected = quarterPan;
        for (int echo = 0; echo <= 3; ++echo)
        {
            EXPECT_NEAR (rig.left[(size_t) (echo * c.spacing)], expected, 1e-6) << c.bpm << " echo " << echo;
            EXPECT_NEAR (rig.right[(size_t) (echo * c.spacing)], expected, 1e-6);
            expected *= echo == 0 ? 1.0f : 0.36f;
        }

        double elsewhere = 0.0;
        for (size_t i = 0; i < rig.left.size(); ++i)
            if (i % (size_t) c.spacing != 0)
                elsewhere += std::abs (rig.left[i]) + std::abs (rig.right[i]);
        EXPECT_EQ (elsewhere, 0.0) << c.bpm;
    }
}

TEST (LaneChain, ReverbCrossFeedsTheTwoLines)
{
    EngineRig rig;
    auto& lane = rig.enable (0, 0, 0, &impulse);
    lane.reverb = 1.0f;
    lane.pan = -1.0f;
    rig.hit (0);
    rig.render (20000);

    // The left send enters line A (8,305 samples), returns as 0.4 of itself and crosses to line B at 0.68.
    EXPECT_NEAR (rig.left[8305], 0.4f, 1e-6);
    EXPECT_NEAR (rig.right[8305 + 9457], 0.4f * 0.68f, 1e-6);
    EXPECT_EQ (rig.right[8305], 0.0f);
}

TEST (LaneChain, BypassFreezesStatesAndLines)
{
    const Sample dc = steady (0.5f, 10000);
    auto makeRig = [&]
    {
        auto rig = std::make_unique<EngineRig>();
        auto& lane = rig->enable (0, 0, 0, &dc);
        lane.delay = 1.0f;
        lane.reverb = 0.5f;
        lane.ratio = 4.0f;
        lane.threshold = -30.0f;
        lane.low = 6.0f;
        lane.makeup = 6.0f; // left out while bypassed, like the rest of the chain
        rig->hit (0);
        rig->render (10000);
        return rig;
    };
    auto reference = makeRig();
    reference->render (9000);

    auto rig = makeRig();
    const RackEngine& e = *rig->engine;
    const LaneState frozen = e.laneStates[0];
    const auto delayIndex = e.delayIndex;
    const auto reverbCounter = e.reverbCounter;
    const auto delayLine = e.delayLeft;
    const auto reverbLine = e.reverbA;
    ASSERT_NE (frozen.lowLeft, 0.0f);
    ASSERT_NE (frozen.envelope, 0.0f);

    // While bypassed the tails stop, and a new hit passes only pan, bus gain and dry level.
    rig->bypass = true;
    rig->project->dryLevel = 0.5f;
    rig->project->busGains[0] = 0.5f;
    rig->hit (0, 0, 127, -3, &impulse);
    rig->render (20000);
    EXPECT_NEAR (rig->left[10000], 0.25f * quarterPan, 1e-6);
    for (size_t i = 10001; i < 30000; ++i)
        ASSERT_EQ (rig->left[i], 0.0f) << i;
    EXPECT_EQ (std::memcmp (&e.laneStates[0], &frozen, sizeof (LaneState)), 0);
    EXPECT_EQ (e.delayIndex, delayIndex);
    EXPECT_EQ (e.reverbCounter, reverbCounter);
    EXPECT_EQ (e.delayLeft, delayLine);
    EXPECT_EQ (e.reverbA, reverbLine);

    // Switching bypass off resumes the frozen tails exactly where they stopped.
    rig->bypass = false;
    rig->project->dryLevel = 1.0f;
    rig->project->busGains[0] = 1.0f;
    rig->render (9000);
    for (size_t k = 0; k < 9000; ++k)
        ASSERT_EQ (rig->left[30000 + k], reference->left[10000 + k]) << k;
    EXPECT_NE (reference->left[18000], 0.0f);
}

TEST (LaneChain, UnusableRateRendersNothing)
{
    EngineRig rig (0.0);
    rig.enable (0, 3);
    rig.hit (0);
    rig.render (100);
    for (float v : rig.left)
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (rig.soundingVoices(), 1);

    // A tiny positive rate still renders through the real-time model and one-sample lines.
    EngineRig slow (0.2);
    slow.enable (0, 3).delay = 1.0f;
    slow.hit (0);
    slow.render (4);
    for (float v : slow.left)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (LaneChain, ChangedSettingsApplyFromTheNextRun)
{
    const Sample dc = steady (0.5f);
    EngineRig rig;
    rig.enable (0, 0, 0, &dc);
    rig.hit (0);
    rig.render (64);
    EXPECT_NEAR (rig.right.back(), 0.5f * quarterPan, 1e-6);

    struct Change
    {
        float pan, makeup;
        float left, right;
    };
    for (const auto& c : {Change{-1.0f, 0.0f, 0.5f, 0.0f}, Change{-1.0f, 6.0f, 0.5f * 1.9952623f, 0.0f},
                          Change{1.0f, 6.0f, 0.0f, 0.5f * 1.9952623f}})
    {
        rig.lane (0).pan = c.pan;
        rig.lane (0).makeup = c.makeup;
        rig.render (1);
        EXPECT_NEAR (rig.left.back(), c.left, 1e-6) << c.pan << " " << c.makeup;
        EXPECT_NEAR (rig.right.back(), c.right, 1e-6) << c.pan << " " << c.makeup;
    }
}

TEST (LaneChain, DelayTimeStaysInsideItsLine)
{
    struct Case
    {
        double bpm, rate;
        size_t line;
        uint64_t expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {120.0, 48000.0, 100801, 18000}, // a dotted eighth, 375 ms
        {20.0, 48000.0, 100801, 100800}, // 2.25 s does not fit
        {300.0, 1.0, 3, 1},              // under one sample
        {120.0, 0.2, 1, 0},              // a one-sample line: the upper bound wins
        {0.0, 48000.0, 100801, 100800},
        {nan, 48000.0, 100801, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ (delayTimeSamples (c.bpm, c.rate, c.line), c.expected) << c.bpm << " " << c.rate;
}

TEST (LaneChain, MonoAndStereoVoicesOnOneLaneAddUp)
{
    // A synthesised hit (the same on both sides) and a stereo sample on one lane, started in either order, sound
    // like the two rendered apart and added (the chain is linear without compression).
    Sample stereo = makeSample (48000.0, std::vector<float> (3000, 0.5f));
    for (size_t i = 0; i < stereo.right.size(); ++i)
        stereo.right[i] = -0.25f + 0.0001f * (float) i;

    auto render = [] (const Sample* sample, bool synthesised, bool sampleFirst)
    {
        auto rig = std::make_unique<EngineRig>();
        rig->enable (3, 1);
        rig->lane (3).pan = 0.3f;
        rig->lane (3).low = 6.0f;
        rig->lane (3).mid = -4.0f;
        if (sample != nullptr && sampleFirst)
            rig->hit (3, 0, 127, previewStep, sample);
        if (synthesised)
            rig->hit (3);
        if (sample != nullptr && !sampleFirst)
            rig->hit (3, 0, 127, previewStep, sample);
        rig->render (4000, 100);
        return rig;
    };
    const auto alone = render (nullptr, true, false);
    const auto sampleAlone = render (&stereo, false, false);
    ASSERT_GT (std::fabs (alone->left[500]), 1.0e-3f);
    for (const bool sampleFirst : {false, true})
    {
        const auto both = render (&stereo, true, sampleFirst);
        for (size_t i = 0; i < 4000; ++i)
        {
            ASSERT_NEAR (both->left[i], alone->left[i] + sampleAlone->left[i], 1.0e-5f) << i << " " << sampleFirst;
            ASSERT_NEAR (both->right[i], alone->right[i] + sampleAlone->right[i], 1.0e-5f) << i << " " << sampleFirst;
        }
    }

    // A side that took no input stays silent, also while the other side's filters ring on after the sample.
    Sample leftOnly = makeSample (48000.0, std::vector<float> (3000, 0.5f));
    std::fill (leftOnly.right.begin(), leftOnly.right.end(), 0.0f);
    const auto oneSide = render (&leftOnly, false, false);
    EXPECT_GT (std::fabs (oneSide->left[3010]), 1.0e-3f);
    for (size_t i = 0; i < 4000; ++i)
        ASSERT_EQ (oneSide->right[i], 0.0f) << i;
}
