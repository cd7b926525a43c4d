#include "editor/SessionAutosave.h"
#include "editor/SettingsSalvage.h"
#include "editor/SettingsWrite.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

// The standalone program's settings file: written while the program runs and as JUCE writes it, and, when JUCE
// cannot read it, kept aside with what it still holds.

namespace
{
struct Folder
{
    juce::TemporaryFile temporary;
    juce::File dir = temporary.getFile();
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
};

juce::PropertiesFile::Options juceOptions()
{
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    return options;
}

/** The state of a processor whose song plays at `bpm`. */
juce::String stateAt (double bpm)
{
    auto processor = tembrel::test::makeStandaloneProcessor();
    processor->editProject ([bpm] (tembrel::Project& p) { p.bpm = bpm; });
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    return state.toBase64Encoding();
}

double bpmRestoredFrom (const juce::String& base64)
{
    juce::MemoryBlock state;
    if (!state.fromBase64Encoding (base64))
        return 0.0;
    auto processor = tembrel::test::makeStandaloneProcessor();
    juce::String error;
    if (!processor->restoreStateChunk (state.getData(), (int) state.getSize(), error))
        return 0.0;
    return processor->edits.snapshot()->bpm;
}

/** Runs the message loop until `done` holds or `limitMs` passed. */
bool pumpUntil (const std::function<bool()>& done, int limitMs)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    while (!done() && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return done();
}
} // namespace

// A file whose tail was lost (the program killed as it wrote, a disk that filled up) still holds every value written
// before the cut; the song comes back when its value is whole. JUCE's reader drops such a file whole.
TEST (SettingsSalvage, KeepsTheValuesThatAreWhole)
{
    Folder folder;
    const auto song = stateAt (137.0);
    const auto whole = folder.dir.getChildFile ("whole.settings");
    {
        juce::PropertiesFile written (whole, juceOptions());
        written.setValue ("windowX", 12);
        written.setValue ("audioSetup", R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="default"/>)");
        written.setValue ("filterState", song);
        written.setValue ("windowY", 34);
        ASSERT_TRUE (written.save());
    }
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const juce::String text = bytes.toString();
    const auto lastValue = text.lastIndexOf ("<VALUE");
    const auto songAt = text.indexOf ("val=\"" + song.substring (0, 20));
    static const char garbage[] = "\x7f"
                                  "ELF\x02\x01\x01 <<\"VALUE name=";

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool juceReads;
        juce::StringArray kept;
        bool songComesBack;
    } cases[] = {
        {"whole", bytes, true, {"windowX", "audioSetup", "filterState", "windowY"}, true},
        {"tail lost",
         juce::MemoryBlock (bytes.getData(), (size_t) lastValue + 9),
         false,
         {"windowX", "audioSetup", "filterState"},
         true},
        {"truncated in the song",
         juce::MemoryBlock (bytes.getData(), (size_t) (songAt + song.length() / 2)),
         false,
         {"windowX", "audioSetup"},
         false},
        {"empty", {}, false, {}, false},
        {"garbage", juce::MemoryBlock (garbage, sizeof (garbage) - 1), false, {}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.dir.getChildFile (juce::String (c.what).replaceCharacter (' ', '-') + ".settings");
        ASSERT_TRUE (c.bytes.isEmpty() ? file.create().wasOk()
                                       : file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        EXPECT_EQ (juce::PropertiesFile (file, juceOptions()).isValidFile(), c.juceReads);

        const auto damaged = tembrel::keepDamagedSettings (file, juce::Time (2026, 11, 16, 17, 55, 1));
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (damaged.keptAs.getFileName(), file.getFileName() + ".ilegible-20261216-175501");
        juce::MemoryBlock kept;
        EXPECT_TRUE (damaged.keptAs.loadFileAsData (kept));
        EXPECT_EQ (kept, c.bytes);

        EXPECT_EQ (damaged.values.getAllKeys(), c.kept);
        if (c.kept.contains ("audioSetup"))
        {
            EXPECT_EQ (damaged.values["audioSetup"],
                       R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="default"/>)");
        }
        EXPECT_EQ (bpmRestoredFrom (damaged.values["filterState"]), c.songComesBack ? 137.0 : 0.0);
    }
}

// The file is the one JUCE's PropertiesFile writes for the same values, byte for byte, so that older and newer
// programs read it alike.
TEST (SettingsWrite, WritesWhatJuceWrites)
{
    Folder folder;
    const auto byJuce = folder.dir.getChildFile ("juce.settings");
    juce::PropertiesFile written (byJuce, juceOptions());
    written.setValue ("audioSetup", R"(<DEVICESETUP deviceType="JACK"><OUTPUTS a="&amp;"/></DEVICESETUP>)");
    written.setValue ("filterState", stateAt (120.0));
    written.setValue ("lastStateFile", juce::String::fromUTF8 ("/home/añil/\"canción\" & <1>.xml"));
    ASSERT_TRUE (written.save());

    const auto ours = folder.dir.getChildFile ("ours.settings");
    EXPECT_EQ (tembrel::writeSettingsFile (ours, written.getAllProperties()), "");
    juce::MemoryBlock a, b;
    ASSERT_TRUE (byJuce.loadFileAsData (a));
    ASSERT_TRUE (ours.loadFileAsData (b));
    EXPECT_EQ (a, b);
}

// While the program runs, a change reaches the settings file within seconds, without a quit; a write that fails
// is said through the processor's notice, naming the file, and the next one that succeeds withdraws it.
TEST (SessionAutosave, WritesAChangeSoonAndSaysAFailure)
{
    Folder folder;
    const auto blocker = folder.dir.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    const struct
    {
        const char* what;
        juce::File file;
        bool written;
    } cases[] = {
        {"writable folder", folder.dir.getChildFile ("config/Cadro.settings"), true},
        {"folder that cannot be made", blocker.getChildFile ("Cadro.settings"), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = tembrel::test::makeStandaloneProcessor();
        juce::PropertiesFile settings (c.file, juceOptions());
        settings.setValue ("windowX", 5);
        tembrel::SessionAutosave autosave (settings, [&processor] { return processor.get(); });
        autosave.start();

        // The first write at start: a folder that cannot be written is said at once.
        if (c.written)
            EXPECT_TRUE (pumpUntil ([&] { return c.file.existsAsFile(); }, 10000));
        else
        {
            EXPECT_TRUE (pumpUntil ([&] { return processor->edits.notice().serial > 0; }, 10000));
            EXPECT_TRUE (processor->edits.notice().text.startsWith (
                juce::String::fromUTF8 ("No se pudo guardar la sesión en ") + c.file.getFullPathName() + ": "))
                << processor->edits.notice().text;
        }

        const auto before = processor->edits.notice().serial;
        processor->editProject ([] (tembrel::Project& p) { p.bpm = 141.0; });
        if (c.written)
        {
            EXPECT_TRUE (pumpUntil (
                [&]
                {
                    juce::PropertiesFile read (c.file, juceOptions());
                    return bpmRestoredFrom (read.getValue ("filterState")) == 141.0;
                },
                15000));
            EXPECT_EQ (juce::PropertiesFile (c.file, juceOptions()).getIntValue ("windowX"), 5);
            EXPECT_EQ (processor->edits.notice().serial, 0);
        }
        else
            EXPECT_TRUE (pumpUntil ([&] { return processor->edits.notice().serial > before; }, 15000));
        EXPECT_TRUE (autosave.pause());
    }
}
