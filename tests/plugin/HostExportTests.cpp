// A plug-in host exporting a range that starts mid-song, reduced to the calls it makes on the processor (the order
// Ardour's export was seen to use): state save and restore, prepare, stopped blocks, a seek to the range's start
// with the cycle split at it, blocks of odd and oversized lengths, a deactivate and reactivate on the audio thread,
// and state saves from another thread while blocks run. Each block gets channels of exactly its own length, so the
// sanitizer build sees any write past them.

#include "support/FakePlayHead.h"
#include "support/OfflineRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using tembrel::test::FakePlayHead;

namespace
{
constexpr double rate = 48000.0;
constexpr int preparedBlock = 1024;
constexpr double bpm = 100.0;

/** The host's side: its own play head and, for every block, fresh channels of the block's length. */
struct ExportingHost
{
    explicit ExportingHost (TembrelProcessor& p) : processor (p) { processor.setPlayHead (&head); }

    /** Processes one block at host sample `start`; returns the largest output sample and checks its MIDI. */
    float block (int numSamples, int64_t start, bool playing)
    {
        head.set (bpm, static_cast<double> (start) * bpm / (60.0 * rate), playing);
        // Each channel is an allocation of its own, as a host's port buffers are: a juce::AudioBuffer keeps its
        // channels side by side, where a write past one channel lands in the next unseen.
        std::vector<float> left ((size_t) numSamples, 0.5f), right ((size_t) numSamples, 0.5f);
        float* channels[] = {left.data(), right.data()};
        juce::AudioBuffer<float> buffer (channels, 2, numSamples);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        int previous = 0;
        for (const auto metadata : midi)
        {
            EXPECT_GE (metadata.samplePosition, previous) << "block at " << start;
            EXPECT_LT (metadata.samplePosition, numSamples) << "block at " << start;
            previous = metadata.samplePosition;
            ++midiEvents;
        }

        float peak = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
            {
                const float x = buffer.getSample (channel, i);
                EXPECT_TRUE (std::isfinite (x) && std::abs (x) <= 1.0f) << "block at " << start;
                peak = std::max (peak, std::abs (x));
            }
        return peak;
    }

    TembrelProcessor& processor;
    FakePlayHead head;
    int midiEvents = 0;
};

juce::MemoryBlock savedState (TembrelProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}
} // namespace

TEST (HostExport, ARangeStartingMidSongKeepsEveryWriteAndEventInsideItsBlock)
{
    auto processor = tembrel::test::makeHostedProcessor();
    ExportingHost host (*processor);

    // Session load: state saved, prepared, restored and saved again on the host's main thread.
    const auto chunk = savedState (*processor);
    processor->prepareToPlay (rate, preparedBlock);
    processor->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    EXPECT_EQ (savedState (*processor), chunk);

    // Stopped cycles, then the seek to 2.4 s (beat 4 at 100 BPM) where the export starts.
    host.block (preparedBlock, 256, false);
    host.block (preparedBlock, 256, false);
    const int64_t rangeStart = 115200;
    const int64_t rangeEnd = 230400; // 4.8 s
    host.block (preparedBlock, rangeStart + 256, false);

    // The first rolling cycle is split at the range's start; then whole cycles, a few of odd length and one
    // longer than the prepared block size, up to the range's end.
    float peak = host.block (768, rangeStart - 768, true);
    int64_t at = rangeStart;
    const int lengths[] = {256, 1024, 1, 1023, 4096, 333, 1024};
    for (int i = 0; at < rangeEnd; ++i)
    {
        const int n = static_cast<int> (std::min<int64_t> (lengths[i % 7], rangeEnd - at));
        peak = std::max (peak, host.block (n, at, true));
        at += n;
    }
    EXPECT_GT (peak, 0.05f) << "the groove sounds in the range";
    EXPECT_GT (host.midiEvents, 50) << "and its MIDI goes out";

    // After the export the host deactivates and reactivates the plug-in from its audio thread, then rolls on.
    processor->releaseResources();
    processor->prepareToPlay (rate, preparedBlock);
    for (int i = 0; i < 8; ++i, at += preparedBlock)
        host.block (preparedBlock, at, true);
    processor->releaseResources();
}

TEST (HostExport, StateSavesFromAnotherThreadWhileBlocksRun)
{
    auto processor = tembrel::test::makeHostedProcessor();
    ExportingHost host (*processor);
    processor->prepareToPlay (rate, preparedBlock);
    const auto chunk = savedState (*processor);

    std::atomic<bool> done{false};
    std::atomic<int> saves{0};
    std::thread stateThread (
        [&]
        {
            while (!done.load())
            {
                if (savedState (*processor) != chunk)
                    ADD_FAILURE() << "a save during the export differs";
                processor->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
                saves.fetch_add (1);
            }
        });

    int64_t at = 115200;
    for (int i = 0; i < 100 || saves.load() < 3; ++i, at += 512)
        host.block (512, at, true);
    done = true;
    stateThread.join();
    EXPECT_GE (saves.load(), 3);
}
