#include "engine/LargePages.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

// A large buffer holds in memory only the pages it uses: the part past its end, up to the 2 MiB boundary
// its block is rounded to, stays out of memory however the kernel backs the rest.
TEST (LargePages, NoMemoryIsHeldPastABuffersEnd)
{
    // Large blocks come fresh from the kernel, as in a program that has not freed large blocks before: once
    // one is freed, the C library raises its threshold and serves the next from memory earlier tests used,
    // whose pages are in memory whatever this allocator does.
    mallopt (M_MMAP_THRESHOLD, 128 * 1024);
    const auto page = (size_t) sysconf (_SC_PAGESIZE);
    constexpr size_t hugePage = tembrel::LargePageAllocator<char>::hugePage;
    // One channel of a 30-s sample at 44.1 kHz, two huge pages and most of a third; and a size just past
    // one huge page.
    for (const size_t count : {size_t (1323000), hugePage / sizeof (float) + 1})
    {
        tembrel::LargeVector<float> buffer (count, 0.5f);
        const auto begin = reinterpret_cast<uintptr_t> (buffer.data());
        const auto usedEnd = (begin + count * sizeof (float) + page - 1) / page * page;
        const auto blockEnd = (begin + count * sizeof (float) + hugePage - 1) / hugePage * hugePage;
        ASSERT_GT (blockEnd, usedEnd) << count;

        std::vector<unsigned char> resident ((blockEnd - usedEnd) / page);
        ASSERT_EQ (mincore (reinterpret_cast<void*> (usedEnd), blockEnd - usedEnd, resident.data()), 0) << count;
        size_t held = 0;
        for (const auto r : resident)
            held += (r & 1) != 0 ? page : 0;
        EXPECT_EQ (held, 0u) << count << " floats";
    }
}
