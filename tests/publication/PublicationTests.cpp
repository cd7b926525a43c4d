/*
 * Tests single-writer, single-reader publication of Record values across three slots. publish
 * leaves its slot in the middle position, marked with a new-data bit, and moves the writer to
 * another slot; acquire takes a marked middle slot as the new front. front, middle and back expose
 * slot indices so each swap can be traced, and middle() & 3 strips the bit to leave the index. The
 * last test races a reader thread against 20000 publishes to check that reads are never mixed or
 * out of order.
 */
#include "engine/ProjectPublication.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace
{
struct Record
{
    int64_t revision = 0;
    // The 512 entries make a torn read visible: a copy interrupted by a publish would mix two
    // revisions in body.
    std::array<int64_t, 512> body {}; // every entry equals revision when the record is whole
};

Record recordOf (int64_t revision)
{
    Record r;
    r.revision = revision;
    r.body.fill (revision);
    return r;
}
} // namespace

TEST (ProjectPublication, FirstPublishSetsTheNewBitOnSlotTwo)
{
    tembrel::ProjectPublication<Record> pub;
    pub.fill (recordOf (0));
    pub.publish (recordOf (1));
    // 6 is slot two with the new-data bit set above the two index bits.
    EXPECT_EQ (pub.middle(), 6);
    EXPECT_EQ (pub.back(), 1);

    EXPECT_EQ (pub.acquire().revision, 1);
    EXPECT_EQ (pub.front(), 2);
    EXPECT_EQ (pub.middle(), 0); // the old front slot, without the bit
}

TEST (ProjectPublication, TwoPublishesBeforeOneAcquireDeliverOnlyTheLast)
{
    tembrel::ProjectPublication<Record> pub;
    pub.fill (recordOf (0));
    pub.publish (recordOf (1));
    const int firstSlot = pub.middle() & 3;
    pub.publish (recordOf (2));
    // The first published record was never acquired, so its slot is written next rather than the
    // reader's front slot.
    EXPECT_EQ (pub.back(), firstSlot); // the unread slot is written next
    EXPECT_EQ (pub.acquire().revision, 2);
}

TEST (ProjectPublication, WithoutNewDataTheSameFrontSlotIsRead)
{
    tembrel::ProjectPublication<Record> pub;
    pub.fill (recordOf (0));
    EXPECT_EQ (pub.acquire().revision, 0);
    EXPECT_EQ (pub.front(), 0);

    pub.publish (recordOf (5));
    // A second acquire with no publish in between must return the same slot, not an older one.
    const auto* first = &pub.acquire();
    const auto* again = &pub.acquire();
    EXPECT_EQ (first, again);
    EXPECT_EQ (again->revision, 5);
}

TEST (ProjectPublication, ReaderNeverSeesATornOrOlderRecord)
{
    tembrel::ProjectPublication<Record> pub;
    pub.fill (recordOf (0));
    constexpr int64_t lastRevision = 20000;
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, backwards { 0 };

    std::thread reader ([&]
                        {
                            int64_t last = 0;
                            while (! done.load())
                            {
                                const auto& r = pub.acquire();
                                for (auto v : r.body)
                                    if (v != r.revision)
                                        torn.fetch_add (1);
                                // Revisions must never go down, since each publish carries a
                                // higher revision than the one before.
                                if (r.revision < last)
                                    backwards.fetch_add (1);
                                last = r.revision;
                            }
                        });

    for (int64_t rev = 1; rev <= lastRevision; ++rev)
        pub.publish (recordOf (rev));
    done = true;
    reader.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (backwards.load(), 0);
    EXPECT_EQ (pub.acquire().revision, lastRevision);
}
