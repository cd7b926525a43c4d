// The file actions on the real engine, writing where a user's disk lets them and where it does not: every name the
// file system takes, and failures that say what failed, why, and that the previous file is as it was.

#include "editor/FileActions.h"
#include "support/MessagePump.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using tembrel::FileActions;

// Shorthand for the UTF-8 literals in the expected messages.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

/** The editor's side of the actions, on a processor, with a dialog that answers the file the test names. */
struct EngineActions final : FileActions::Host
{
    // A standalone processor built by the shared test fixture; every operation below goes to it.
    std::unique_ptr<TembrelProcessor> processor = tembrel::test::makeStandaloneProcessor();
    juce::File chosen;
    bool ok = false;
    juce::var reply;

    // Save and MIDI take their reason through a pointer, open and WAV through a reference, so the
    // host forwards each as the processor expects.
    bool saveDocumentToFile (const juce::File& f, juce::String& why) override
    {
        return processor->saveDocumentToFile (f, &why);
    }
    bool loadProjectFromFile (const juce::File& f, juce::String& e) override
    {
        return processor->loadProjectFromFile (f, e);
    }
    bool writeMidiFile (const juce::File& f, juce::String& why) override { return processor->writeMidiFile (f, &why); }
    bool renderWavFile (const juce::File& f, juce::String& e) override { return processor->renderWavFile (f, e); }
    juce::String leftOutOfProjectFile() override { return processor->leftOutOfProjectFile(); }
    void fileDialogChanged (int, bool) override {}
    juce::String songName() override { return {}; }
    juce::var hello() override { return processor->nativeCommand ("hello", {}, -1); }
    // Keeps only the outcome and payload of the latest reply, which run reads afterwards.
    void sendReply (int, bool succeeded, const juce::var& payload) override
    {
        ok = succeeded;
        reply = payload;
    }

    // Calls the callback at once inside launch, so the whole action runs synchronously within
    // fileAction.
    class Answer final : public tembrel::FileDialog
    {
    public:
        explicit Answer (juce::File f) : file (std::move (f)) {}
        void launch (int, Callback callback) override { callback (file); }

    private:
        juce::File file;
    };

    /** Runs the verb as if the user had chosen `file`; the reply's text on failure, "ok" on success. */
    juce::String run (const juce::String& verb, const juce::File& file)
    {
        {
            // FileActions lives only inside this block, so it is destroyed before the pending
            // messages are delivered below.
            FileActions actions (*this, [file] (const tembrel::FileDialog::Settings&)
                                 { return std::make_unique<Answer> (file); });
            juce::DynamicObject::Ptr data = new juce::DynamicObject();
            // Every verb gets the same payload; only download uses it, writing the 7 bytes of
            // "setlist" so the file is never empty.
            data->setProperty ("base64", juce::Base64::toBase64 ("setlist", 7));
            actions.fileAction (1, verb, juce::var (data.get()));
        }
        tembrel::test::deliverPendingMessages();
        return ok ? juce::String ("ok") : reply.toString();
    }
};

struct Verb
{
    const char* name;
    const char* extension;
};

// Each verb that writes a file, with the extension its output gets; a download's default name ends
// in ".json".
const Verb writingVerbs[] = {{"save", ".json"}, {"exportMidi", ".mid"}, {"exportWav", ".wav"}, {"download", ".json"}};

/** A tmpfs mounted on a folder of its own for the test's life; only root (or a holder of CAP_SYS_ADMIN) gets one. */
struct SmallDisk
{
    juce::File folder;
    bool mounted = false;

    SmallDisk (const juce::File& where, const char* options) : folder (where)
    {
        folder.createDirectory();
        // mounted stays false when the kernel refuses the mount, and the tests then skip the
        // cause.
        mounted = ::mount ("tembrel-test", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk()
    {
        // A lazy detach unmounts even if something still has the disk open.
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }
    // Remounting keeps the files already on the tmpfs but makes further writes fail.
    bool remountReadOnly()
    {
        return ::mount ("tembrel-test", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                        nullptr) == 0;
    }
    /** Takes every block the disk has left. */
    void fill()
    {
        // Writes 4096-byte blocks until write returns 0 or fails, leaving no free space for the
        // file under test.
        const auto filler = folder.getChildFile ("filler");
        const int fd = ::open (filler.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::vector<char> block (4096, 'x');
        while (fd >= 0 && ::write (fd, block.data(), block.size()) > 0)
        {
        }
        if (fd >= 0)
            ::close (fd);
    }
};

struct FileWriteTest : ::testing::Test
{
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    EngineActions engine;

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    // Restores write permission on the folder and its direct subfolders, since a cause may have
    // set 0555, which would block deleteRecursively.
    void TearDown() override
    {
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        for (const auto& child : folder.findChildFiles (juce::File::findDirectories, false))
            ::chmod (child.getFullPathName().toRawUTF8(), 0755);
        folder.deleteRecursively();
    }
};
} // namespace

TEST_F (FileWriteTest, EveryNameTheFileSystemTakesCanBeWritten)
{
    // Names of 240 to 255 bytes (the longest a Linux file system takes), in ASCII and with "ñ", two bytes in UTF-8.
    for (const auto& verb : writingVerbs)
        for (const int bytes : {240, 250, 254, 255})
            for (const bool withEnye : {false, true})
            {
                const auto extension = juce::String (verb.extension);
                // For 255 bytes with ".json" the stem is 250, i.e. 125 "ñ"; with ".mid" it is 251,
                // i.e. 125 "ñ" and one "a".
                const int stem = bytes - extension.length();
                const auto name = (withEnye ? juce::String::repeatedString (utf8 (u8"ñ"), stem / 2) +
                                                  juce::String::repeatedString ("a", stem % 2)
                                            : juce::String::repeatedString ("a", stem)) +
                                  extension;
                // Checks that the byte count, not the character count, matches the target.
                ASSERT_EQ ((int) name.getNumBytesAsUTF8(), bytes);
                const auto target = folder.getChildFile (name);

                EXPECT_EQ (engine.run (verb.name, target), "ok") << verb.name << " " << bytes << (withEnye ? " ñ" : "");
                // A non-empty file shows content was written, not just a name created.
                EXPECT_GT (target.getSize(), 0) << verb.name << " " << bytes << (withEnye ? " ñ" : "");
                // Deleted so the next case cannot replace an existing file, and the final count
                // can be 0.
                target.deleteFile();
            }

    // Nothing else is left in the folder, hidden or not.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST_F (FileWriteTest, AFailedWriteSaysWhatFailedAndWhyAndKeepsThePreviousFile)
{
    // Root ignores folder permissions, so that cause is skipped under root.
    const bool root = ::geteuid() == 0;
    const auto previousKept = utf8 (u8"; el archivo anterior no se ha modificado");
    const auto noneMade = utf8 (u8"; no se ha creado ningún archivo");

    struct Cause
    {
        const char* name;
        const char* reason;
        bool hasPrevious;
        // Makes the folder fail as the cause says; returns the reason to skip when it cannot here.
        std::function<juce::String (const juce::File&, std::unique_ptr<SmallDisk>&)> make;
    };
    // A previous file exists for every cause but the missing folder, where the reply says that no
    // file was made.
    const Cause causes[] = {
        {"missing folder", u8"la carpeta no existe", false,
         [] (const juce::File& f, auto&) { return f.deleteRecursively() ? juce::String() : "cannot remove it"; }},
        {"folder without write permission", u8"no hay permiso para escribir en esa carpeta", true,
         [root] (const juce::File& f, auto&) -> juce::String
         {
             if (root)
                 return "root writes into any folder";
             return ::chmod (f.getFullPathName().toRawUTF8(), 0555) == 0 ? "" : "chmod failed";
         }},
        {"read-only disk", u8"el disco es de solo lectura", true,
         [] (const juce::File& f, std::unique_ptr<SmallDisk>& disk) -> juce::String
         {
             juce::MemoryBlock kept;
             for (const auto& child : f.findChildFiles (juce::File::findFiles, false))
                 child.loadFileAsData (kept);
             // Mounting hides the folder's contents, so the previous file's bytes and name are
             // captured first and written back onto the tmpfs.
             const auto name = f.findChildFiles (juce::File::findFiles, false)[0].getFileName();
             disk = std::make_unique<SmallDisk> (f, "size=1m");
             if (!disk->mounted)
                 return "mounting a tmpfs needs root";
             f.getChildFile (name).replaceWithData (kept.getData(), kept.getSize());
             return disk->remountReadOnly() ? "" : "the tmpfs could not be made read-only";
         }},
        {"full disk", u8"no queda espacio en el disco", true,
         [] (const juce::File& f, std::unique_ptr<SmallDisk>& disk) -> juce::String
         {
             juce::MemoryBlock kept;
             const auto previous = f.findChildFiles (juce::File::findFiles, false)[0];
             previous.loadFileAsData (kept);
             disk = std::make_unique<SmallDisk> (f, "size=1m");
             if (!disk->mounted)
                 return "mounting a tmpfs needs root";
             f.getChildFile (previous.getFileName()).replaceWithData (kept.getData(), kept.getSize());
             // Filled after the previous file is restored, so it exists but nothing more fits.
             disk->fill();
             return "";
         }},
    };

    for (const auto& cause : causes)
        for (const auto& verb : writingVerbs)
        {
            // A folder of its own per cause and verb, so no cause can leave its folder broken for
            // another.
            const auto place = folder.getChildFile (juce::String (cause.name).replace (" ", "-") + "-" + verb.name);
            ASSERT_TRUE (place.createDirectory());
            const auto target = place.getChildFile (juce::String ("song") + verb.extension);
            if (cause.hasPrevious)
            {
                ASSERT_TRUE (target.replaceWithText ("previous"));
            }

            std::unique_ptr<SmallDisk> disk;
            if (const auto skip = cause.make (place, disk); skip.isNotEmpty())
            {
                // A skipped cause is reported once, with its first verb, rather than once per
                // verb.
                if (&verb == &writingVerbs[0])
                    std::cout << "[ SKIPPED  ] " << cause.name << ": " << skip << "\n";
                continue;
            }

            const auto wav = juce::String (verb.name) == "exportWav";
            // WAV failures start with their own sentence, except on a full disk, where the generic
            // sentence is used.
            const auto sentence = wav && juce::String (cause.name) != "full disk"
                                      ? utf8 ("No se puede escribir el WAV")
                                      : utf8 (u8"No se pudo completar la operación");
            // The expected text is the sentence, then the file's name and folder, then the reason
            // and whether the previous file was kept.
            EXPECT_EQ (engine.run (verb.name, target), sentence + utf8 (u8": no se pudo escribir «") +
                                                           target.getFileName() + utf8 (u8"» en ") +
                                                           place.getFullPathName() + ": " + utf8 (cause.reason) +
                                                           (cause.hasPrevious ? previousKept : noneMade))
                << cause.name << ", " << verb.name;
            if (cause.hasPrevious)
            {
                EXPECT_EQ (target.loadFileAsString(), "previous") << cause.name << ", " << verb.name;
            }
            // Unmounted before the next verb builds its own folder.
            disk.reset();
        }
}
