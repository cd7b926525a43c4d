#pragma once

#include <atomic>
#include <cstdint>

namespace tembrel
{
/** Lock-free triple buffer: one writer (under the owner's lock) hands whole values to one reader.

    Three slots always named by three different indices: the writer fills the back slot and swaps it
    into the middle with the "new" bit (value 4) set; the reader swaps the middle into its front slot
    only when that bit is set. Neither side waits and neither allocates.
*/
template <typename Value>
class ProjectPublication
{
public:
    static constexpr int32_t newBit = 4;

    ProjectPublication() = default;

    /** Sets every slot to the same value (construction only, before any reader runs). */
    void fill (const Value& value) noexcept
    {
        for (auto& slot : slots)
            slot = value;
    }

    /** Writer side: copies the value into the back slot and makes it the newest. */
    void publish (const Value& value) noexcept
    {
        slots[backIndex] = value;
        backIndex = middleIndex.exchange (backIndex | newBit) & 3;
    }

    /** Reader side: the newest complete value; takes a newer one when the writer published since. */
    const Value& acquire() noexcept
    {
        if ((middleIndex.load() & newBit) != 0)
            frontIndex = middleIndex.exchange (frontIndex) & 3;
        return slots[frontIndex];
    }

    const Value& slot (int index) const noexcept { return slots[index]; }
    int32_t middle() const noexcept { return middleIndex.load(); }
    int32_t back() const noexcept { return backIndex; }
    int32_t front() const noexcept { return frontIndex; }

private:
    Value slots[3] {};
    std::atomic<int32_t> middleIndex { 1 };
    int32_t backIndex = 2;  // owned by the writer
    int32_t frontIndex = 0; // owned by the reader
};

} // namespace tembrel
