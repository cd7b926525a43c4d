#include "engine/FileReplace.h"
#include "support/ChildProcessLimits.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using tembrel::FileReplaceResult;
using tembrel::replaceFileWithBytes;

namespace
{
class FileReplace : public ::testing::Test
{
protected:
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    FileReplaceResult replace (const juce::File& target, const std::string& bytes)
    {
        return replaceFileWithBytes (target, bytes.data(), bytes.size());
    }

    juce::StringArray names()
    {
        juce::StringArray all;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            all.add (f.getFileName());
        all.sort (false);
        return all;
    }
};
} // namespace

TEST_F (FileReplace, WritesFilesAndFollowsLinksButLeavesOtherThingsAlone)
{
    const auto song = folder.getChildFile ("song.json");
    EXPECT_EQ (replace (song, "new"), FileReplaceResult::written);
    EXPECT_EQ (song.loadFileAsString(), "new");

    // An existing file keeps its permissions.
    ASSERT_EQ (::chmod (song.getFullPathName().toRawUTF8(), 0604), 0);
    EXPECT_EQ (replace (song, "second"), FileReplaceResult::written);
    struct stat info {};
    ASSERT_EQ (::stat (song.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0604u);

    // Through a link (and a link to a link): the file pointed at changes, the links stay links.
    const auto link = folder.getChildFile ("link.json");
    const auto linkToLink = folder.getChildFile ("again.json");
    ASSERT_TRUE (song.createSymbolicLink (link, true));
    ASSERT_EQ (::symlink ("link.json", linkToLink.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (replace (linkToLink, "through"), FileReplaceResult::written);
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (linkToLink.isSymbolicLink());
    EXPECT_EQ (song.loadFileAsString(), "through");

    // Nothing with bytes: an empty file.
    EXPECT_EQ (replaceFileWithBytes (song, nullptr, 0), FileReplaceResult::written);
    EXPECT_EQ (song.getSize(), 0);

    // A folder (empty or linked), a FIFO and a device are refused and stay what they were.
    const auto emptyFolder = folder.getChildFile ("folder.json");
    ASSERT_TRUE (emptyFolder.createDirectory());
    const auto folderLink = folder.getChildFile ("folder-link.json");
    ASSERT_TRUE (emptyFolder.createSymbolicLink (folderLink, true));
    const auto fifo = folder.getChildFile ("pipe.json");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    for (const auto& target : { emptyFolder, folderLink, fifo, juce::File ("/dev/null") })
        EXPECT_EQ (replace (target, "x"), FileReplaceResult::cannotOpen) << target.getFullPathName();
    EXPECT_TRUE (emptyFolder.isDirectory());
    EXPECT_TRUE (folderLink.isSymbolicLink());

    EXPECT_EQ (replace (folder.getChildFile ("missing/song.json"), "x"), FileReplaceResult::cannotOpen);
    EXPECT_EQ (names().joinIntoString (" "), "again.json folder-link.json folder.json link.json pipe.json song.json");
}

TEST_F (FileReplace, AShortWriteKeepsTheOldFileAndASuccessClearsEarlierLeftovers)
{
    const auto song = folder.getChildFile ("song.json");
    ASSERT_TRUE (song.replaceWithText ("old song"));

    // 10,000 bytes where only 4,096 fit: refused, the old file stays, no temporary file remains.
    const std::string big (10000, 'x');
    EXPECT_EQ (tembrel::test::runWithFileSizeLimit (4096, [&] { return replace (song, big) == FileReplaceResult::written; }), 3);
    EXPECT_EQ (song.loadFileAsString(), "old song");
    EXPECT_EQ (names().joinIntoString (" "), "song.json");

    // Temporary files of an earlier save that was killed half-way go with the next successful save of
    // that file; files that merely look alike stay.
    // Both the present form (".<FNV-1a of the name>-<random>.tmp") and the form of earlier versions.
    const char* leftovers[] = {".song_temp1a2b.json", ".song_tempdeadbeef.json", ".a07604f8-0123abcd.tmp"};
    const char* alike[] = {".song_template.json",    "song_temp12.json",       ".song_temp12.txt",
                           ".other_temp12.json",     ".8a75f81f-0123abcd.tmp", ".a07604f8-0123abc.tmp",
                           ".a07604f8-0123abcd.json"};
    for (auto* name : leftovers)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("half"));
    for (auto* name : alike)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("keep"));

    EXPECT_EQ (tembrel::test::runWithFileSizeLimit (4096, [&] { return replace (song, big) == FileReplaceResult::written; }), 3);
    EXPECT_TRUE (folder.getChildFile (leftovers[0]).existsAsFile()); // only a success clears them

    EXPECT_EQ (replace (song, "new song"), FileReplaceResult::written);
    EXPECT_EQ (song.loadFileAsString(), "new song");
    EXPECT_EQ (names().joinIntoString (" "),
               ".8a75f81f-0123abcd.tmp .a07604f8-0123abc.tmp .a07604f8-0123abcd.json "
               ".other_temp12.json .song_temp12.txt .song_template.json song.json song_temp12.json");
}
