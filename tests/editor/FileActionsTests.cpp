/*
 * Tests FileActions against a fake dialog factory and a fake host, so each verb's dialog settings,
 * the engine calls it makes and the replies it sends can be checked without a real window or
 * engine. FakeDialogs records every launch with its settings, flags and answer callback, and
 * counts the dialog objects still alive. FakeHost logs each call, writes a marker text into the
 * chosen file and formats replies as "id ok json" or "id error text". A test calls fileAction,
 * plays the user's answer through the recorded callback, then pumps pending messages so the posted
 * release of the dialog runs; the fixture's run helper wraps that sequence.
 */
#include "editor/FileActions.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace juce
{
// Failures name the paths, not the bytes of the object.
inline void PrintTo (const File& file, std::ostream* out) { *out << file.getFullPathName(); }
} // namespace juce

namespace
{
using tembrel::FileActions;
using tembrel::FileDialog;

// Parses a literal as UTF-8 JSON, so payloads and the host's greeting can be written inline in the
// tables.
juce::var json (const char* text) { return juce::JSON::parse (juce::String::fromUTF8 (text)); }

/** Dialogs that the test answers itself. */
struct FakeDialogs
{
    // One launch as the code under test asked for it; the test calls answer later to play the
    // user's choice, and an empty File plays a cancel, as CancelAnswersQuietly shows.
    struct Launched
    {
        FileDialog::Settings settings;
        int flags = 0;
        FileDialog::Callback answer;
    };

    // Grows on each launch that does not throw and is never cleared, so tests index it by position
    // or take back().
    std::vector<Launched> launched;
    // Raised by the Dialog constructor and lowered by its destructor, so tests can see exactly
    // when FileActions destroys its dialog.
    int open = 0;
    int raised = 0; // times an open dialog was brought back to the front
    // Makes launch throw before anything is recorded, to check that a failed launch leaves no
    // dialog held.
    bool failToLaunch = false;

    class Dialog final : public FileDialog
    {
    public:
        // Holds a reference to its owner, so the FakeDialogs must outlive every Dialog; in the
        // fixture it is declared before actions and so is destroyed after it.
        Dialog (FakeDialogs& o, const Settings& s) : owner (o), settings (s) { ++owner.open; }
        ~Dialog() override { --owner.open; }
        void launch (int flags, Callback callback) override
        {
            if (owner.failToLaunch)
                throw std::runtime_error ("no dialog");
            // Keeps copies of the settings and callback, so the test can still answer after
            // FileActions has moved on or been destroyed.
            owner.launched.push_back ({settings, flags, callback});
        }
        void raise() override { ++owner.raised; }

    private:
        FakeDialogs& owner;
        Settings settings;
    };

    // The factory captures this, so the FakeDialogs must outlive any FileActions holding the
    // factory.
    FileDialog::Factory factory()
    {
        return [this] (const FileDialog::Settings& s) { return std::make_unique<Dialog> (*this, s); };
    }
};

/** An engine whose file operations write a marker, or fail as told. */
struct FakeHost : FileActions::Host
{
    // One formatted line per sendReply, in the order they were sent.
    juce::StringArray replies;
    // One "verb filename" entry per file operation and "hello" per greeting, so tests can check
    // both which operations ran and in what order.
    juce::StringArray calls;
    // When false, act reports failure without touching the file.
    bool succeed = true;
    juce::String failureText;
    // Makes act throw before writing, so the error reply should carry the exception's own message.
    bool throwInstead = false;
    juce::String why;     // what the writers say of a failed write
    juce::String leftOut; // what a project file leaves out
    juce::StringArray notices;
    juce::String song = juce::String::fromUTF8 (u8"Mi canción");

    // Logs the call, then throws or copies failureText into the error out-parameter, and finally
    // writes the verb word itself into the file; reading the file back tells which operation wrote
    // it, e.g. "midi" in NeverOverwritesAFileTheUserDidNotConfirm. Returns true only when succeed
    // is set and the write worked.
    bool act (const char* what, const juce::File& file, juce::String* error)
    {
        calls.add (juce::String (what) + " " + file.getFileName());
        if (throwInstead)
            throw std::runtime_error (u8"Fallo de escritura en «disco»");
        if (error != nullptr)
            *error = failureText;
        return succeed && file.replaceWithText (what);
    }

    // On failure the comma expression stores why in w and yields false; on success the ||
    // short-circuits and w is left untouched.
    bool saveDocumentToFile (const juce::File& f, juce::String& w) override
    {
        return act ("save", f, nullptr) || ((w = why), false);
    }
    // Open and WAV report failureText through their error string; save and MIDI report why
    // instead, which is why failureText never reaches a save reply.
    bool loadProjectFromFile (const juce::File& f, juce::String& e) override { return act ("open", f, &e); }
    bool writeMidiFile (const juce::File& f, juce::String& w) override
    {
        return act ("midi", f, nullptr) || ((w = why), false);
    }
    bool renderWavFile (const juce::File& f, juce::String& e) override { return act ("wav", f, &e); }
    juce::String leftOutOfProjectFile() override { return leftOut; }
    // The reply count is recorded at the moment of the notice, so tests can check where each
    // notice falls relative to the replies.
    void fileDialogChanged (int id, bool open) override
    {
        // Told before the reply it concerns.
        notices.add (juce::String (id) + (open ? " open" : " closed") + " after " + juce::String (replies.size()) +
                     " replies");
    }

    juce::String songName() override { return song; }

    // A fixed greeting; the replies tested below expect its epoch of 3, and its project only after
    // an open.
    juce::var hello() override
    {
        calls.add ("hello");
        return json (R"({"project": {"lanes": []}, "hostSync": false, "standalone": true, "protocol": 2, "epoch": 3})");
    }

    // An ok reply is the payload as one-line JSON, an error reply the payload's text in quotes.
    void sendReply (int id, bool ok, const juce::var& payload) override
    {
        // Failure texts stay readable: JUCE's JSON writer escapes every accented letter.
        replies.add (juce::String (id) +
                     (ok ? " ok " + juce::JSON::toString (payload, true) : " error \"" + payload.toString() + "\""));
    }
};

// Members construct in declaration order, so host and dialogs exist before actions, which is built
// from them.
struct FileActionsTest : ::testing::Test
{
    // TemporaryFile only provides a unique path; SetUp creates the directory there.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    FakeDialogs dialogs;
    FakeHost host;
    std::unique_ptr<FileActions> actions = std::make_unique<FileActions> (host, dialogs.factory());

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override
    {
        // Destroys FileActions first and then delivers whatever messages are still pending while
        // host and dialogs are alive, before the folder is removed.
        actions.reset();
        tembrel::test::deliverPendingMessages();
        folder.deleteRecursively();
    }

    /** Opens a dialog for the verb, answers it with `chosen` and delivers the release message. */
    juce::String run (const juce::String& verb, const juce::File& chosen, const juce::var& data = {})
    {
        // Cleared first so the returned text holds only this request's replies.
        host.replies.clear();
        actions->fileAction (1, verb, data);
        // A missing launch fails the test and returns early instead of indexing an empty vector.
        EXPECT_FALSE (dialogs.launched.empty());
        if (dialogs.launched.empty())
            return {};
        dialogs.launched.back().answer (chosen);
        tembrel::test::deliverPendingMessages();
        // After the posted message is delivered, the dialog hold must be gone, ready for the next
        // request.
        EXPECT_FALSE (actions->isDialogHeld());
        return host.replies.joinIntoString ("\n");
    }
};
} // namespace

TEST_F (FileActionsTest, DialogsPerVerb)
{
    // A home of the test's own, without a documents folder at first.
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // The home lives inside the test folder, so TearDown removes it with everything else.
    const auto home = folder.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory());
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    // Read after HOME is changed; the second pass expects downloads to start there once the folder
    // exists.
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // 195 letters plus ".json" make 200 characters; the expected initial file is 123 letters plus
    // ".json", 128 characters in all.
    const auto longName = juce::String::repeatedString ("n", 195) + ".json";
    const auto songFile = [] (const juce::File& in, const char* extension)
    { return in.getChildFile (juce::String::fromUTF8 (u8"Mi canción") + extension); };

    // Answers every dialog with an empty File and delivers messages, so the hold is released
    // before the next verb opens its own dialog.
    const auto launch = [this] (const char* verb, const juce::var& data)
    {
        actions->fileAction (1, verb, data);
        EXPECT_FALSE (dialogs.launched.empty());
        // Copied before answering, since the settings are checked after the dialog is gone.
        const auto launched = dialogs.launched.back();
        launched.answer ({});
        tembrel::test::deliverPendingMessages();
        return launched;
    };

    // Never the program's working folder: the home, and a download where it can be saved.
    for (const bool withDocuments : {false, true})
    {
        if (withDocuments)
        {
            ASSERT_TRUE (documents.createDirectory());
        }
        // Without a documents folder, downloads start in the home; once it exists, they start
        // there.
        const auto downloads = withDocuments ? documents : home;

        // Open starts in a folder and expects a different flag value from the save-type verbs,
        // which propose a file name. Download names lose slashes and colons ("set/list:2.txt"
        // becomes "setlist2.txt"), an empty name or ".." leaves only the folder, and the
        // 200-character name is cut to 128.
        const struct
        {
            const char* verb;
            juce::var data;
            const char* patterns;
            juce::File initialFile;
            int flags;
        } cases[] = {
            {"save", {}, "*.json;*.ctmb", songFile (home, ".json"), 134},
            {"open", {}, "*.json;*.ctmb", home, 5},
            {"exportMidi", {}, "*.mid", songFile (home, ".mid"), 134},
            {"exportWav", {}, "*.wav", songFile (home, ".wav"), 134},
            {"download", {}, "*", downloads.getChildFile ("CadroTembrel.json"), 134},
            {"download", json (R"({"name": "set/list:2.txt"})"), "*", downloads.getChildFile ("setlist2.txt"), 134},
            {"download", json (R"({"name": ""})"), "*", downloads, 134},
            {"download", json (R"({"name": ".."})"), "*", downloads, 134},
            {"download", json (("{\"name\": \"" + longName + "\"}").toRawUTF8()), "*",
             downloads.getChildFile (juce::String::repeatedString ("n", 123) + ".json"), 134},
        };

        for (const auto& c : cases)
        {
            const auto launched = launch (c.verb, c.data);
            EXPECT_EQ (launched.settings.title, "Cadro Tembrel 6.2") << c.verb;
            EXPECT_EQ (launched.settings.patterns, c.patterns) << c.verb;
            EXPECT_EQ (launched.settings.initialFile, c.initialFile)
                << c.verb << " " << juce::JSON::toString (c.data) << (withDocuments ? " with documents" : "");
            EXPECT_EQ (launched.flags, c.flags) << c.verb;
        }
    }

    // After a choice, every dialog starts in the folder last used, as long as it exists, and a save or an export
    // proposes the song's name there, never the folder's own name.
    const auto used = folder.getChildFile ("files");
    ASSERT_TRUE (used.createDirectory());
    // A confirmed save makes "files" the folder every later dialog starts in.
    run ("save", used.getChildFile ("groove.json"));

    // Song names are trimmed and lose colons and slashes ("  Son: 1/2 " becomes "Son 12"), an
    // empty name or ".." falls back to "CadroTembrel", and open is given the folder itself.
    const struct
    {
        const char* verb;
        const char* song;
        juce::File initialFile;
    } afterSave[] = {
        {"save", u8"Mi canción", songFile (used, ".json")},
        {"exportMidi", u8"Mi canción", songFile (used, ".mid")},
        {"exportWav", u8"Mi canción", songFile (used, ".wav")},
        {"open", u8"Mi canción", used},
        {"download", u8"Mi canción", used.getChildFile ("CadroTembrel.json")},
        {"save", "  Son: 1/2 ", used.getChildFile ("Son 12.json")},
        {"exportWav", "", used.getChildFile ("CadroTembrel.wav")},
        {"exportMidi", "..", used.getChildFile ("CadroTembrel.mid")},
    };

    for (const auto& c : afterSave)
    {
        host.song = juce::String::fromUTF8 (c.song);
        EXPECT_EQ (launch (c.verb, {}).settings.initialFile, c.initialFile) << c.verb << " " << c.song;
    }

    host.song = juce::String::fromUTF8 (u8"Mi canción");
    // Once the last-used folder is gone, dialogs fall back to the home again.
    ASSERT_TRUE (used.deleteRecursively());
    EXPECT_EQ (launch ("exportMidi", {}).settings.initialFile, songFile (home, ".mid"));

    // Restores HOME so later tests in the process see the user's real home.
    setenv ("HOME", oldHome.toRawUTF8(), 1);
}

TEST_F (FileActionsTest, ForcedExtensionsAndReplies)
{
    // Save and the exports replace a wrong extension and add a missing one; even ".ctmb", which
    // the save dialog lists, is written as ".json". Open keeps the chosen name.
    const struct
    {
        const char* verb;
        const char* chosen;
        const char* written;
        const char* reply;
    } cases[] = {
        {"save", "song.ctmb", "song.json", R"(1 ok {"project": null, "epoch": 3, "file": "song.json"})"},
        {"save", "tune", "tune.json", R"(1 ok {"project": null, "epoch": 3, "file": "tune.json"})"},
        {"exportMidi", "groove.txt", "groove.mid", R"(1 ok {"project": null, "epoch": 3, "file": "groove.mid"})"},
        {"exportWav", "mix", "mix.wav", R"(1 ok {"project": null, "epoch": 3, "file": "mix.wav"})"},
        {"open", "old.ctmb", "old.ctmb", R"(1 ok {"project": {"lanes": []}, "epoch": 3, "file": "old.ctmb"})"},
    };

    for (const auto& c : cases)
    {
        host.calls.clear();
        EXPECT_EQ (run (c.verb, folder.getChildFile (c.chosen)), c.reply) << c.verb;
        // The first call is the file operation; the text after its verb word is the file name
        // actually written.
        EXPECT_EQ (host.calls[0].fromFirstOccurrenceOf (" ", false, false), c.written) << c.verb;
        // The greeting comes after the write, so the reply's epoch reflects the state that follows
        // the operation.
        EXPECT_EQ (host.calls[1], "hello");
    }
}

TEST_F (FileActionsTest, NeverOverwritesAFileTheUserDidNotConfirm)
{
    const auto existing = folder.getChildFile ("groove.mid");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));

    // "groove.txt" becomes "groove.mid", which already exists; since the user never chose that
    // name, the export is refused.
    const auto reply = run ("exportMidi", folder.getChildFile ("groove.txt"));
    EXPECT_EQ (reply, juce::String::fromUTF8 (u8R"(1 error "El archivo «groove.mid» ya existe y no se ha sobrescrito; )"
                                              u8R"(elige ese nombre en el diálogo para reemplazarlo.")"));
    EXPECT_EQ (existing.loadFileAsString(), "keep me");
    // Only the greeting ran: no MIDI write was attempted at all.
    EXPECT_EQ (host.calls, juce::StringArray ("hello"));

    // Confirming the real name replaces it.
    EXPECT_TRUE (run ("exportMidi", existing).startsWith ("1 ok"));
    // "midi" is the marker FakeHost's act writes, showing the export really replaced the file.
    EXPECT_EQ (existing.loadFileAsString(), "midi");
}

TEST_F (FileActionsTest, FailuresCarryTheirText)
{
    // With no failure text, the reply falls back to the generic sentence.
    host.succeed = false;
    EXPECT_EQ (run ("save", folder.getChildFile ("a.json")),
               juce::String::fromUTF8 (u8R"(1 error "No se pudo completar la operación")"));

    host.failureText = juce::String::fromUTF8 (u8"El archivo no es un proyecto válido.");
    EXPECT_EQ (run ("open", folder.getChildFile ("a.json")),
               juce::String::fromUTF8 (u8R"(1 error "El archivo no es un proyecto válido.")"));
    // Save ignores failureText because it reports through why, which is still empty here.
    EXPECT_EQ (run ("save", folder.getChildFile ("a.json")),
               juce::String::fromUTF8 (u8R"(1 error "No se pudo completar la operación")"));

    host.throwInstead = true;
    EXPECT_EQ (run ("exportWav", folder.getChildFile ("a.wav")),
               juce::String::fromUTF8 (u8R"(1 error "Fallo de escritura en «disco»")"));
}

TEST_F (FileActionsTest, CancelAnswersQuietly)
{
    // For every verb, an empty answer replies {"cancelled": true} and never reaches the host, not
    // even for the greeting.
    for (const auto* verb : {"save", "open", "exportMidi", "exportWav", "download"})
    {
        host.calls.clear();
        EXPECT_EQ (run (verb, {}), R"(1 ok {"cancelled": true})") << verb;
        EXPECT_TRUE (host.calls.isEmpty()) << verb;
    }
}

TEST_F (FileActionsTest, OneDialogAtATimeUntilTheReleaseMessage)
{
    // The first request opens a dialog; the second is refused while it is held, and the open
    // dialog is raised instead.
    actions->fileAction (1, "save", {});
    actions->fileAction (2, "open", {});
    ASSERT_EQ (dialogs.launched.size(), 1u);
    ASSERT_EQ (host.replies.size(), 1);
    EXPECT_EQ (host.replies[0], juce::String::fromUTF8 (u8R"(2 error "Ya hay un diálogo de archivo abierto")"));
    // The open one comes back to the front, where the user looks for it.
    EXPECT_EQ (dialogs.raised, 1);

    // Answered: the reply goes out, but the dialog object lives until the posted message arrives.
    dialogs.launched[0].answer ({});
    // The dialog object is still alive until the posted message is delivered.
    EXPECT_EQ (dialogs.open, 1);
    actions->fileAction (3, "save", {});
    EXPECT_EQ (dialogs.launched.size(), 1u);
    // Replies so far are request 2's refusal at index 0, request 1's cancel at index 1, and
    // request 3's refusal at index 2.
    EXPECT_EQ (host.replies[2], juce::String::fromUTF8 (u8R"(3 error "Ya hay un diálogo de archivo abierto")"));

    tembrel::test::deliverPendingMessages();
    EXPECT_EQ (dialogs.open, 0);
    actions->fileAction (4, "save", {});
    // Only after delivery does a new request launch a second dialog.
    EXPECT_EQ (dialogs.launched.size(), 2u);
}

TEST_F (FileActionsTest, ADialogThatFailsToOpenBlocksNothing)
{
    dialogs.failToLaunch = true;
    // The exception propagates out of fileAction, and the hold must not survive it.
    EXPECT_THROW (actions->fileAction (1, "save", {}), std::runtime_error);
    EXPECT_FALSE (actions->isDialogHeld());

    dialogs.failToLaunch = false;
    actions->fileAction (2, "save", {});
    EXPECT_EQ (dialogs.launched.size(), 1u);
}

TEST_F (FileActionsTest, DownloadsWriteTheDecodedBytes)
{
    const auto target = folder.getChildFile ("setlist.txt");

    // Malformed base64, with a space inside or without padding, fails and leaves the previous
    // content untouched.
    const struct
    {
        const char* data;
        bool ok;
        const char* content; // what the file holds afterwards
    } cases[] = {
        {R"({"base64": "aG9sYQ==", "name": "x"})", true, "hola"},
        {R"({"base64": ""})", true, ""},
        {R"({"name": "x"})", true, ""}, // no data: an empty file, not a deleted one
        {R"({"base64": "aG9s YQ=="})", false, "before"},
        {R"({"base64": "aG9sYQ"})", false, "before"},
    };

    for (const auto& c : cases)
    {
        // Each case starts from the same previous content, so a failed case can be told apart from
        // an empty write.
        ASSERT_TRUE (target.replaceWithText ("before"));
        const auto reply = run ("download", target, json (c.data));
        EXPECT_EQ (reply.startsWith ("1 ok"), c.ok) << c.data << " " << reply;
        EXPECT_TRUE (target.existsAsFile()) << c.data;
        EXPECT_EQ (target.loadFileAsString(), c.content) << c.data;
        if (c.ok)
            EXPECT_EQ (reply, R"(1 ok {"project": null, "epoch": 3, "file": "setlist.txt"})");
        else
            EXPECT_EQ (reply, juce::String::fromUTF8 (u8R"(1 error "No se pudo completar la operación")"));
    }

    // Exactly one entry is left in the folder, so no extra or temporary file is left beside the
    // target.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               1);
}

TEST_F (FileActionsTest, GoingAwayClosesTheDialogAndSilencesItsAnswer)
{
    actions->fileAction (1, "save", {});
    ASSERT_EQ (dialogs.open, 1);
    // The callback is copied out so it can be called after FileActions is gone.
    auto answer = dialogs.launched[0].answer;

    actions.reset();
    // Destroying FileActions destroys its dialog at once, without waiting for a message.
    EXPECT_EQ (dialogs.open, 0);
    answer (folder.getChildFile ("late.json"));
    tembrel::test::deliverPendingMessages();
    // A late answer to a dialog whose FileActions is gone sends no reply and calls nothing on the
    // host.
    EXPECT_TRUE (host.replies.isEmpty());
    EXPECT_TRUE (host.calls.isEmpty());
}

TEST_F (FileActionsTest, ThePageIsToldWhileTheDialogIsOpen)
{
    // Open before the dialog can answer, closed before the reply: the page's wait skips the time in between.
    for (const juce::File& chosen : {folder.getChildFile ("a.json"), juce::File()})
    {
        host.notices.clear();
        run ("save", chosen);
        // The same two notices come both for a chosen file and for a cancel.
        EXPECT_EQ (host.notices, juce::StringArray ("1 open after 0 replies", "1 closed after 0 replies"));
    }

    // A second request while the dialog is held opens none and says nothing of it.
    host.notices.clear();
    host.replies.clear();
    actions->fileAction (7, "save", {});
    actions->fileAction (8, "open", {});
    // Request 8 is refused while 7's dialog is held, so only request 7's open notice appears.
    EXPECT_EQ (host.notices, juce::StringArray ("7 open after 0 replies"));
}

TEST_F (FileActionsTest, FailedWritesSayWhyAfterTheGenericSentenceAndSavesWhatTheyLeaveOut)
{
    host.succeed = false;
    host.why = juce::String::fromUTF8 (u8"no se pudo escribir «a.json» en /x: no queda espacio en el disco; el archivo "
                                       u8"anterior no se ha modificado");
    // The host's explanation follows the generic sentence after ": ".
    const auto expected = juce::String::fromUTF8 (u8"1 error \"No se pudo completar la operación: ") + host.why + "\"";
    EXPECT_EQ (run ("save", folder.getChildFile ("a.json")), expected);
    EXPECT_EQ (run ("exportMidi", folder.getChildFile ("a.mid")), expected);

    host.succeed = true;
    host.leftOut =
        juce::String::fromUTF8 (u8"El proyecto no incluye los sonidos de instrumento tomados de archivos (al "
                                u8"abrirlo sonarán sintetizados): conga.wav");
    // Only a successful save reply gains a "leftOut" field carrying the host's text.
    EXPECT_EQ (run ("save", folder.getChildFile ("b.json")),
               R"(1 ok {"project": null, "epoch": 3, "file": "b.json", "leftOut": )" +
                   juce::JSON::toString (host.leftOut) + "}");
    // Only a project file leaves sounds out.
    EXPECT_EQ (run ("exportMidi", folder.getChildFile ("b.mid")),
               R"(1 ok {"project": null, "epoch": 3, "file": "b.mid"})");
}
