// The audio callback must never allocate or lock. This program replaces the global allocation functions
// and pthread_mutex_lock with counting versions; counting is switched on only around processBlock.

#include "support/BusyProject.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

namespace
{
// Thread-local so only the thread inside a Counted scope is counted; allocations and locks on
// other threads are ignored.
thread_local bool counting = false;
std::atomic<long> allocationCount{0};
std::atomic<long> lockCount{0};

// Backs every plain and nothrow operator new. A size of zero becomes one byte because operator new
// must return a distinct non-null pointer, while malloc(0) may return null and be taken for
// failure.
void* countedAllocation (std::size_t size)
{
    if (counting)
        allocationCount.fetch_add (1);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAllocation (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        allocationCount.fetch_add (1);
    void* p = nullptr;
    // posix_memalign rejects alignments smaller than a pointer, so a smaller alignment request is
    // raised to sizeof(void*).
    const auto align = std::max (sizeof (void*), static_cast<std::size_t> (alignment));
    if (posix_memalign (&p, align, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}

using MutexLock = int (*) (pthread_mutex_t*);
std::atomic<MutexLock> realMutexLock{nullptr};
std::atomic<MutexLock> realMutexTryLock{nullptr};

// Looks up the next definition of name after this program through dlsym(RTLD_NEXT) on first use
// and caches it; two threads racing here both store the same pointer.
MutexLock resolve (std::atomic<MutexLock>& slot, const char* name)
{
    auto fn = slot.load();
    if (fn == nullptr)
    {
        fn = reinterpret_cast<MutexLock> (dlsym (RTLD_NEXT, name));
        slot.store (fn);
    }
    return fn;
}

/** Counts what processBlock does while it runs on this thread. */
struct Counted
{
    // The counters are zeroed on entry, so each scope reports only its own activity and must be
    // read before the next scope starts.
    Counted()
    {
        allocationCount = 0;
        lockCount = 0;
        counting = true;
    }
    ~Counted() { counting = false; }
};
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
// Turns the throwing path of countedAllocation into the nullptr result that nothrow new promises.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAllocation (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (std::size_t size, std::align_val_t a) { return countedAlignedAllocation (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAlignedAllocation (size, a); }
// Every allocation above comes from malloc or posix_memalign, so free releases each of them
// whichever size or alignment overload is chosen.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

// Replaces the lock for the whole program, counting on the current thread and then forwarding to
// the real function found by resolve.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (counting)
        lockCount.fetch_add (1);
    return resolve (realMutexLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    if (counting)
        lockCount.fetch_add (1);
    return resolve (realMutexTryLock, "pthread_mutex_trylock") (mutex);
}

// Proves the hooks work before any test relies on a zero count: one new must register one
// allocation, and one std::mutex lock must reach the replaced pthread_mutex_lock; the delete and
// the unlock are not counted.
TEST (AudioThread, CountersSeeAllocationsAndLocks)
{
    std::mutex mutex;
    {
        const Counted counted;
        auto* p = new int (3);
        delete p;
        const std::lock_guard<std::mutex> lock (mutex);
    }
    EXPECT_EQ (allocationCount.load(), 1);
    EXPECT_EQ (lockCount.load(), 1);
}

TEST (AudioThread, BusyProjectNeitherAllocatesNorLocks)
{
    auto processor = tembrel::test::makeStandaloneProcessor();
    auto& p = *processor;
    // Scene slot 0 holds the project's lanes rotated by seven, so the queued switch at block 150
    // changes every lane instead of reapplying identical data.
    p.editProject (
        [] (tembrel::Project& project)
        {
            tembrel::test::makeBusyProject (project);
            for (int i = 0; i < tembrel::numLanes; ++i)
                project.sceneSlots[0].lanes[i] = project.lanes[(i + 7) % tembrel::numLanes];
        });
    p.prepareToPlay (48000.0, 512);
    p.engine.internalPlaying = true;

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer hostMidi;
    hostMidi.ensureSize (262144); // a host's own buffer, sized once

    long allocations = 0, locks = 0;
    // 600 blocks of 512 samples at 48 kHz cover 6.4 seconds, with edits and transport changes made
    // from this thread between blocks.
    for (int block = 0; block < 600; ++block)
    {
        // Message-side traffic between blocks: edits, a queued switch, previews, restarts, a stop.
        if (block == 100)
            p.editProject ([] (tembrel::Project& project) { project.lanes[3].mute = true; });
        if (block == 150)
            p.editProject (
                [] (tembrel::Project& project)
                {
                    project.pendingArmed = true;
                    project.pendingPpq = 5.0;
                    project.pendingQueueId = 1;
                });
        // Blocks 7, 57, 107 and so on each preview lane block % 80.
        if (block % 50 == 7)
            p.engine.previewLane (block % 80);
        if (block % 120 == 60)
            p.engine.restartRequested = true;
        if (block == 300)
            p.engine.internalPlaying = false;
        if (block == 310)
            p.engine.internalPlaying = true;
        if (block % 90 == 0)
            p.engine.stopPreviewRequest = true;

        hostMidi.clear();
        for (int n = 0; n < 8; ++n)
            hostMidi.addEvent (juce::MidiMessage::noteOn (1 + n, 36 + n, (juce::uint8) 100), n * 60);

        {
            // Only processBlock runs under counting; the event setup above may allocate freely.
            const Counted counted;
            p.processBlock (buffer, hostMidi);
        }
        // Counted resets the counters, so each block's counts are added here before the next block
        // starts.
        allocations += allocationCount.load();
        locks += lockCount.load();
    }

    // Confirms that queue id 1, armed at block 150, was applied, so the switch path ran under
    // counting.
    EXPECT_EQ (p.engine.appliedQueueId.load(), 1);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

TEST (AudioThread, HostBufferHoldsExactlyEachBlocksOutput)
{
    auto processor = tembrel::test::makeStandaloneProcessor();
    auto& p = *processor;
    p.editProject ([] (tembrel::Project& project) { tembrel::test::makeBusyProject (project); });
    p.prepareToPlay (48000.0, 512);
    p.engine.internalPlaying = true;

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer hostMidi;
    const auto* reserved = AudioEngineTestAccess::midiOut (p.engine).data.begin(); // the room reserved by prepareToPlay
    int blocksWithNotes = 0;
    for (int block = 0; block < 400; ++block)
    {
        hostMidi.clear();
        hostMidi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 3);
        hostMidi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 9);
        p.processBlock (buffer, hostMidi);

        const auto& out = AudioEngineTestAccess::midiOut (p.engine);
        // Equal bytes and an unchanged reserved pointer show that processBlock copies the engine's
        // output into the host buffer rather than swapping storage with it.
        ASSERT_EQ (hostMidi.data.size(), out.data.size()) << block;
        ASSERT_TRUE (std::equal (out.data.begin(), out.data.end(), hostMidi.data.begin())) << block;
        ASSERT_EQ (out.data.begin(), reserved) << block; // still the reserved room, never handed away
        for (const auto metadata : hostMidi)
        {
            ASSERT_TRUE (metadata.getMessage().isNoteOnOrOff()) << block; // the controller is gone
            ASSERT_GE (metadata.samplePosition, 0);
            ASSERT_LT (metadata.samplePosition, 512);
        }
        blocksWithNotes += hostMidi.isEmpty() ? 0 : 1;
    }
    // At 140 bpm a sixteenth is 60 / 140 / 4 ≈ 0.107 s, about 5143 samples, so most of the 400
    // blocks fall inside a step that fires.
    EXPECT_GT (blocksWithNotes, 50); // a sixteenth lasts about ten blocks
}

TEST (AudioThread, ReactivationAtTheSameRateNeitherAllocatesNorLocks)
{
    // Hosts deactivate and reactivate a plug-in from their audio thread (Ardour does after an export and at a
    // transport stop): at an unchanged rate that must cost no more than a block does.
    auto processor = tembrel::test::makeHostedProcessor();
    auto& p = *processor;
    p.prepareToPlay (48000.0, 1024);
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer hostMidi;
    hostMidi.ensureSize (262144);
    // The warm-up blocks run outside counting; only releaseResources and the second prepareToPlay
    // at the same rate and block size are counted.
    for (int block = 0; block < 20; ++block)
        p.processBlock (buffer, hostMidi);

    {
        const Counted counted;
        p.releaseResources();
        p.prepareToPlay (48000.0, 1024);
    }
    EXPECT_EQ (allocationCount.load(), 0);
    EXPECT_EQ (lockCount.load(), 0);
}
