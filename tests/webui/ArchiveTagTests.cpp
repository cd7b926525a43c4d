/*
 * Checks that archiveTag turns a byte range into a lowercase hex FNV-1a value printed without
 * leading zeros, and that changing a single byte at the start, middle or end of a 4096-byte input
 * changes the tag.
 */
#include "webui/PageArchive.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Passes the string's own bytes as pointer and size, so embedded NULs such as in the last case are
// hashed too.
juce::String tagOf (const std::string& bytes) { return tembrel::webui::archiveTag ({bytes.data(), bytes.size()}); }
} // namespace

TEST (ArchiveTag, IsLowerCaseFnv1aWithoutLeadingZeros)
{
    const struct
    {
        std::string bytes;
        const char* tag;
    } cases[] = {
        {"", "811c9dc5"},
        {"a", "e40c292c"},
        {"foobar", "bf9cf968"},
        {"qek", "87470"}, // 0x00087470
        {std::string ("\0\xff", 2), "d277c7a0"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (tagOf (c.bytes), c.tag) << c.bytes;
}

TEST (ArchiveTag, ChangesWithAnyByte)
{
    std::string archive (4096, 'x');
    const auto original = tagOf (archive);

    // The first, middle and last positions show that no part of the input is skipped.
    for (size_t at : {size_t{0}, size_t{2048}, archive.size() - 1})
    {
        auto changed = archive;
        changed[at] = 'y';
        EXPECT_NE (tagOf (changed), original) << at;
    }
}
