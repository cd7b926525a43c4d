/*
 * Tests the static helpers of DownloadSaver. writeFile replaces a file's contents with the given
 * bytes, writes an empty file for an empty block, and fails without leaving stray files when the
 * folder is missing, the disk fills up or a folder stands at the target. proposedFile turns a name
 * suggested by the page into a path in the documents folder, falling back to the home folder when
 * that one is absent, keeping only the last path part and dropping characters such as colons,
 * stars and question marks.
 */
#include "support/ChildProcessLimits.h"
#include "webview/component/DownloadSaver.h"

#include <gtest/gtest.h>

using tembrel::web::DownloadSaver;

TEST (DownloadSaver, WritesTheBytesAndAnEmptyDownloadMakesAnEmptyFile)
{
    // TemporaryFile only supplies a unique name here; a directory is made at it and removed by
    // hand at the end.
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto target = folder.getFile().getChildFile ("setlist.json");
    ASSERT_TRUE (target.replaceWithText ("old content"));

    const juce::MemoryBlock bytes ("a\0b", 3);
    ASSERT_TRUE (DownloadSaver::writeFile (target, bytes));
    juce::MemoryBlock read;
    ASSERT_TRUE (target.loadFileAsData (read));
    EXPECT_EQ (read, bytes);

    ASSERT_TRUE (DownloadSaver::writeFile (target, {}));
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (target.getSize(), 0);

    EXPECT_FALSE (DownloadSaver::writeFile (folder.getFile().getChildFile ("missing/inner.json"), bytes));
    // A single entry, the target, shows the failed write left no temporary file behind.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    folder.getFile().deleteRecursively();
}

TEST (DownloadSaver, ATruncatedDownloadFailsAndKeepsTheOldFile)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto target = folder.getFile().getChildFile ("setlist.json");
    ASSERT_TRUE (target.replaceWithText ("old content"));

    // 10,000 bytes on a disk where only 4,096 fit.
    const juce::MemoryBlock bytes (10000, true);
    EXPECT_EQ (tembrel::test::runWithFileSizeLimit (4096, [&] { return DownloadSaver::writeFile (target, bytes); }), 3);
    // The old contents survive and nothing is left beside them, so a short write never replaces
    // the target.
    EXPECT_EQ (target.loadFileAsString(), "old content");
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A folder in the way is not replaced.
    const auto inTheWay = folder.getFile().getChildFile ("folder.json");
    ASSERT_TRUE (inTheWay.createDirectory());
    // writeFile refuses to put a file where a directory is, and the directory stays.
    EXPECT_FALSE (DownloadSaver::writeFile (inTheWay, bytes));
    EXPECT_TRUE (inTheWay.isDirectory());
    folder.getFile().deleteRecursively();
}

TEST (DownloadSaver, ProposesALegalNameInTheDocumentsFolderOrElseTheHome)
{
    const juce::TemporaryFile homeName;
    const auto home = homeName.getFile();
    ASSERT_TRUE (home.createDirectory());
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // Points HOME at a fresh folder so the documents location resolves inside it; the first pass
    // runs before that folder exists and the second after it is made.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    for (const bool withDocuments : {false, true})
    {
        if (withDocuments)
        {
            ASSERT_TRUE (documents.createDirectory());
        }
        const auto folder = withDocuments ? documents : home;
        EXPECT_EQ (DownloadSaver::proposedFile ("lista.json"), folder.getChildFile ("lista.json"));
        // Only the last path component, passwd, is kept, so the proposal stays inside the chosen
        // folder.
        EXPECT_EQ (DownloadSaver::proposedFile ("../../etc/passwd"), folder.getChildFile ("passwd"));
        EXPECT_EQ (DownloadSaver::proposedFile ("a:b*c?.txt"), folder.getChildFile ("abc.txt"));
        // An empty name proposes the folder itself.
        EXPECT_EQ (DownloadSaver::proposedFile (""), folder);
    }

    setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively();
}
