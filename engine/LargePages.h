#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tembrel
{
/** Asks the kernel to back a block of memory with huge pages (2 MiB, one page fault each instead of 512);
    only advice: the block works the same without it. */
inline void adviseHugePages (void* block, std::size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    ::madvise (block, bytes, MADV_HUGEPAGE);
#else
    (void) block;
    (void) bytes;
#endif
}

/** Asks the kernel to keep a block of memory in small pages, whatever its setting for huge pages. */
inline void keepSmallPages (void* block, std::size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_NOHUGEPAGE)
    if (bytes > 0)
        ::madvise (block, bytes, MADV_NOHUGEPAGE);
#else
    (void) block;
    (void) bytes;
#endif
}

/** Gives the whole pages between `from` and `to` back to the system: a buffer whose bytes are read and done
    with stops counting towards the program's memory before it is freed. The pages stay the buffer's and
    read as zeros after. */
inline void givePagesBack (char* from, char* to) noexcept
{
#if defined(__linux__)
    static const auto page = (std::uintptr_t)::sysconf (_SC_PAGESIZE);
    const auto first = ((std::uintptr_t) from + page - 1) / page * page;
    const auto last = (std::uintptr_t) to / page * page;
    if (last > first)
        ::madvise ((void*) first, last - first, MADV_DONTNEED);
#else
    (void) from;
    (void) to;
#endif
}

/** An allocator for the program's largest buffers (decoded samples, the bytes of an imported file): a block
    of 2 MiB or more starts on a 2 MiB boundary and the kernel is asked to back its whole 2 MiB stretches
    with huge pages. Filling tens of megabytes of fresh memory page by page costs a page fault every 4 KiB,
    which on a loaded or virtual machine takes seconds; huge pages take one fault per 2 MiB. The part that
    does not fill a huge page keeps small pages: a huge page there would hold up to 2 MiB that no one uses
    (a 30-s sample's channel, 5.3 MB, would take 6 MiB). Smaller blocks are plain ones. */
template <typename T> struct LargePageAllocator
{
    using value_type = T;
    static constexpr std::size_t hugePage = 2 * 1024 * 1024;

    LargePageAllocator() noexcept = default;
    template <typename U> LargePageAllocator (const LargePageAllocator<U>&) noexcept {}

    T* allocate (std::size_t count)
    {
        if (count > (std::size_t) (PTRDIFF_MAX - hugePage) / sizeof (T))
            throw std::bad_alloc();
        const auto bytes = count * sizeof (T);
        if (bytes < hugePage)
            return static_cast<T*> (::operator new (bytes));

        const auto rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        void* block = std::aligned_alloc (hugePage, rounded);
        if (block == nullptr)
            throw std::bad_alloc();
        const auto whole = bytes / hugePage * hugePage;
        adviseHugePages (block, whole);
        keepSmallPages (static_cast<char*> (block) + whole, rounded - whole);
        return static_cast<T*> (block);
    }

    void deallocate (T* block, std::size_t count) noexcept
    {
        if (count * sizeof (T) < hugePage)
            ::operator delete (block);
        else
            std::free (block);
    }

    template <typename U> bool operator== (const LargePageAllocator<U>&) const noexcept { return true; }
    template <typename U> bool operator!= (const LargePageAllocator<U>&) const noexcept { return false; }
};

/** A vector of large-page memory (see LargePageAllocator). */
template <typename T> using LargeVector = std::vector<T, LargePageAllocator<T>>;

} // namespace tembrel
