/*
 * Tests for saving and loading the native project document through the processor's bridge, on
 * standalone processors. The helpers build sample records, a copy of the engine's own song with
 * lane 0 pointed at a sample id, and a document that wraps a song and its samples. The tests cover
 * a round trip through a file, refusals that must leave the bridge epoch, the edit revision and
 * the bank untouched, a bare song, samples that are missing or already known, file size and
 * text-encoding limits, and a failed save that must leave the old file in place.
 */
#include "WavFixtures.h"
#include "support/ChildProcessLimits.h"
#include "support/ProcessorFixture.h"

#include "engine/JsonText.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// Builds one bank record with every field the bridge reads. An unlisted record is written on save
// only when a lane uses it, as the round-trip test shows.
juce::var record (const juce::String& id, const juce::String& base64, const juce::String& name = "Muestra",
                  bool listed = true, const juce::String& targetInst = "shaker")
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("assetId", id);
    o->setProperty ("name", name);
    o->setProperty ("base64", base64);
    o->setProperty ("targetInst", targetInst);
    o->setProperty ("listed", listed);
    return juce::var (o);
}

/** The engine's own song with lane 0 assigned to a sample id. */
juce::var songUsing (TembrelProcessor& p, const juce::String& assetId)
{
    // Writing the project out as JSON text and parsing it back gives a new object graph, so
    // editing lane 0 below leaves the engine's own project untouched.
    auto song = juce::JSON::parse (juce::JSON::toString (p.bridge.getWebProject()));
    // Assumes the engine's song has at least one lane; otherwise getDynamicObject would give null
    // here.
    song["lanes"][0].getDynamicObject()->setProperty ("sampleBankId", assetId);
    return song;
}

juce::var nativeDocument (const juce::var& song, const juce::Array<juce::var>& samples)
{
    auto* o = new juce::DynamicObject();
    // The loader accepts this format name and version 2; the refusal test shows that version 3 is
    // turned away.
    o->setProperty ("format", "CadroTembrelNative");
    o->setProperty ("version", 2);
    o->setProperty ("project", song);
    o->setProperty ("samples", samples);
    return juce::var (o);
}

// Reads the ids through buildNativeDocument, so the result is what a save would write, in bank
// order and joined with commas; an empty bank gives "".
juce::String bankIds (TembrelProcessor& p)
{
    juce::StringArray ids;
    const auto document = p.bridge.buildNativeDocument();
    for (const auto& s : *document["samples"].getArray())
        ids.add (s["assetId"].toString());
    return ids.joinIntoString (",");
}

struct Loaded
{
    bool ok;
    juce::String error;
};

// Returns the loader's verdict and its message together, so each test can print the error when a
// check fails.
Loaded load (TembrelProcessor& p, const juce::var& document)
{
    Loaded l;
    l.ok = p.bridge.loadNativeDocument (document, l.error);
    return l;
}
} // namespace

TEST (NativeDocument, SaveThenOpenGivesTheSameSongAndBank)
{
    auto source = tembrel::test::makeStandaloneProcessor();
    juce::String error;
    ASSERT_TRUE (source->bridge.addWebSample (record ("kick-1", tembrel::test::wavBase64 (64), "Bombo seco"), error))
        << error;
    // "hidden" is unlisted but becomes lane 0's sample below, so it must survive the save.
    ASSERT_TRUE (source->bridge.addWebSample (record ("hidden", tembrel::test::wavBase64 (80), "x", false), error))
        << error;
    // "preview-1" is unlisted and no lane uses it, so it is left out of the saved document.
    ASSERT_TRUE (source->bridge.addWebSample (record ("preview-1", tembrel::test::wavBase64 (90), "p", false), error))
        << error;
    ASSERT_TRUE (source->applyWebProject (songUsing (*source, "hidden"), error, false)) << error;

    juce::TemporaryFile file (".json");
    ASSERT_TRUE (source->saveDocumentToFile (file.getFile()));
    const auto text = file.getFile().loadFileAsString();
    // The saved document is a single line of JSON, and its first key is the format name.
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.startsWith ("{\"format\": \"CadroTembrelNative\""));

    auto target = tembrel::test::makeStandaloneProcessor();
    // The target is marked as playing before the load, so the test can see that loading stops
    // playback.
    target->engine.internalPlaying = true;
    ASSERT_TRUE (target->loadProjectFromFile (file.getFile(), error)) << error;
    EXPECT_EQ (juce::JSON::toString (target->bridge.getWebProject()),
               juce::JSON::toString (source->bridge.getWebProject()));
    EXPECT_EQ (bankIds (*target), "kick-1,hidden"); // an unused preview is not saved
    EXPECT_NE (target->edits.project().lanes[0].laneSample, nullptr);
    // Each successful load raises the epoch by one, and this is the target's first load.
    EXPECT_EQ (target->bridge.epoch.load(), 1);
    EXPECT_FALSE (target->engine.internalPlaying.load());
    // Loading also sets holdUntilStop and restartRequested, besides clearing the playing flag.
    EXPECT_TRUE (target->engine.holdUntilStop.load());
    EXPECT_TRUE (target->engine.restartRequested.load());
}

TEST (NativeDocument, DocumentChecksRefuseWithoutChangingAnything)
{
    auto p = tembrel::test::makeStandaloneProcessor();
    const auto wav = tembrel::test::wavBase64 (64);
    const auto song = songUsing (*p, "");

    // Three texts of 22.4 MB: the bank takes two. Each decodes to bytes of no audio format.
    const auto silence = juce::String::repeatedString ("AAAA", 5600000);

    // 4097 is one more than the 4096-record limit. Each object is empty and so has an empty id,
    // yet the error is the library error and not the id error, which shows that the count is
    // checked first.
    juce::Array<juce::var> tooMany;
    for (int i = 0; i < 4097; ++i)
        tooMany.add (juce::var (new juce::DynamicObject()));

    auto wrongVersion = nativeDocument (song, {});
    wrongVersion.getDynamicObject()->setProperty ("version", 3);
    auto samplesNotArray = nativeDocument (song, {});
    samplesNotArray.getDynamicObject()->setProperty ("samples", "x");

    struct Case
    {
        const char* name;
        juce::var document;
        const char* error;
    };
    // "bad second sample" pairs a valid "a" with undecodable text, and the bank stays empty
    // afterwards, so nothing is kept from a document that fails. In the size case, three texts
    // come to 67,200,000 characters, which is over 67,108,864, while two come to 44,800,000, which
    // fits.
    const Case cases[] = {
        {"not an object", juce::var ("text"), "Documento inválido"},
        {"version", wrongVersion, "Versión de proyecto no admitida"},
        {"lanes not a list",
         juce::JSON::parse (R"({"format": "CadroTembrelNative", "version": 2, "project": {"lanes": "nope"}})"),
         "El proyecto no contiene una lista de ruedas"},
        {"samples not an array", samplesNotArray, "Biblioteca de muestras inválida"},
        {"too many records", nativeDocument (song, tooMany), "Biblioteca de muestras inválida"},
        {"duplicate ids", nativeDocument (song, {record ("a", wav), record ("a", wav)}),
         "Identificador de muestra vacío o duplicado"},
        {"empty id", nativeDocument (song, {record ("", wav)}), "Identificador de muestra vacío o duplicado"},
        {"bad second sample", nativeDocument (song, {record ("a", wav), record ("b", "****")}), nullptr},
        {"samples past the bank's limit together, refused before the first is decoded",
         nativeDocument (song, {record ("a", silence), record ("b", silence), record ("c", silence)}),
         "Límite de 64 MB de muestras codificadas por proyecto"},
    };

    for (const auto& c : cases)
    {
        // The revision is read again for each case, so every refusal is shown on its own to leave
        // the song as it was.
        const auto revision = p->edits.snapshot()->revision;
        auto result = load (*p, c.document);
        EXPECT_FALSE (result.ok) << c.name;
        // A null expected message means the text depends on the decoder, so any non-empty error is
        // accepted.
        if (c.error != nullptr)
            EXPECT_EQ (result.error, juce::String::fromUTF8 (c.error)) << c.name;
        else
            EXPECT_TRUE (result.error.isNotEmpty()) << c.name;
        // No case may count as a load, so the epoch stays 0 through the whole loop.
        EXPECT_EQ (p->bridge.epoch.load(), 0) << c.name;
        EXPECT_EQ (p->edits.snapshot()->revision, revision) << c.name;
        EXPECT_EQ (bankIds (*p), "") << c.name;
    }
}

TEST (NativeDocument, BareSongKeepsTheBankAndRaisesTheEpoch)
{
    auto p = tembrel::test::makeStandaloneProcessor();
    juce::String error;
    ASSERT_TRUE (p->bridge.addWebSample (record ("keep", tembrel::test::wavBase64 (64)), error));
    const auto restarts = p->edits.snapshot()->restartCounter;
    // A bare song without the document wrapper is accepted, and the bank already present is kept.
    ASSERT_TRUE (load (*p, songUsing (*p, "")).ok);
    EXPECT_EQ (bankIds (*p), "keep");
    EXPECT_EQ (p->bridge.epoch.load(), 1);
    // A load that succeeds also bumps the snapshot's restart counter by one.
    EXPECT_EQ (p->edits.snapshot()->restartCounter, restarts + 1);
}

TEST (NativeDocument, AMissingSampleRecordLoadsAsNoSample)
{
    // A song recovered in a new session may name a sample the bank no longer has: it must still open.
    auto p = tembrel::test::makeStandaloneProcessor();
    // Lane 0 names "gone", but the document's sample list is empty.
    auto result = load (*p, nativeDocument (songUsing (*p, "gone"), {}));
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (p->edits.project().lanes[0].laneSample, nullptr);
    EXPECT_EQ (p->bridge.epoch.load(), 1);
}

TEST (NativeDocument, ReopeningKnownSamplesReusesTheirAudio)
{
    auto p = tembrel::test::makeStandaloneProcessor();
    const auto wav = tembrel::test::wavBase64 (64);
    juce::String error;
    ASSERT_TRUE (p->bridge.addWebSample (record ("s1", wav, "Nombre del banco", true, "kick"), error));
    const auto bytes = p->samples.bytesUsed();
    // Keeps a pointer to the store's newest decoded sample, which is the one this add created, so
    // the lane can be compared against it after the reload.
    const auto* decoded = SampleStoreTestAccess::sampleStore (p->samples).back().get();

    // Same id and same text as the bank entry, but with a different name, listed flag and target
    // instrument.
    auto result = load (*p, nativeDocument (songUsing (*p, "s1"), {record ("s1", wav, "otro", false, "snare")}));
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (p->samples.bytesUsed(), bytes); // nothing decoded again
    EXPECT_EQ (p->edits.project().lanes[0].laneSample, decoded);
    const auto document = p->bridge.buildNativeDocument();
    const auto saved = document["samples"][0];
    // The bank keeps its own name, while the target instrument and the listed flag are taken from
    // the loaded record.
    EXPECT_EQ (saved["name"].toString(), "Nombre del banco");
    EXPECT_EQ (saved["targetInst"].toString(), "snare");
    EXPECT_FALSE ((bool) saved["listed"]);

    // One new sample: everything is decoded again and the older copies stay in the store.
    result = load (
        *p, nativeDocument (songUsing (*p, "s1"), {record ("s1", wav), record ("s2", tembrel::test::wavBase64 (70))}));
    ASSERT_TRUE (result.ok) << result.error;
    // With a new id in the document, both samples are decoded fresh, so the lane points at a new
    // copy and the memory in use grows.
    EXPECT_GT (p->samples.bytesUsed(), bytes);
    EXPECT_NE (p->edits.project().lanes[0].laneSample, decoded);
    EXPECT_EQ (p->bridge.epoch.load(), 2);
}

TEST (NativeDocument, ProjectFileFormsAndLimits)
{
    auto p = tembrel::test::makeStandaloneProcessor();
    juce::TemporaryFile file (".json");
    const auto path = file.getFile();
    juce::String error;

    // The older XML form is still read, even with whitespace before the root element, and its bpm
    // attribute is applied.
    ASSERT_TRUE (
        path.replaceWithText ("  \n <CadroTembrelNext62 version=\"1\" bpm=\"140\"><Lanes/></CadroTembrelNext62>"));
    EXPECT_TRUE (p->loadProjectFromFile (path, error)) << error;
    EXPECT_EQ (p->edits.snapshot()->bpm, 140.0);

    error.clear();
    // Truncated XML fails without any message, unlike the JSON failures below.
    ASSERT_TRUE (path.replaceWithText ("<CadroTembrelNext62 version=\"1\"><Lanes>"));
    EXPECT_FALSE (p->loadProjectFromFile (path, error));
    EXPECT_TRUE (error.isEmpty());

    // 300,000 nested opening brackets must fail with a message instead of being parsed.
    ASSERT_TRUE (path.replaceWithText (juce::String::repeatedString ("[", 300000)));
    EXPECT_FALSE (p->loadProjectFromFile (path, error));
    EXPECT_TRUE (error.isNotEmpty());

    ASSERT_TRUE (path.replaceWithText ("{\"format\": "));
    error.clear();
    EXPECT_FALSE (p->loadProjectFromFile (path, error));
    EXPECT_TRUE (error.isNotEmpty());

    // Exactly 96 MiB is read (and fails as JSON); one byte more is refused unread.
    for (auto [size, tooBig] : {std::pair<off_t, bool>{100663296, false}, {100663297, true}})
    {
        // truncate grows the file with zero bytes. 100663296 is 96 × 1,048,576, so the first size
        // is exactly at the limit and the second is one byte over it.
        ASSERT_EQ (truncate (path.getFullPathName().toRawUTF8(), size), 0);
        error.clear();
        EXPECT_FALSE (p->loadProjectFromFile (path, error));
        EXPECT_EQ (error == "Proyecto demasiado grande", tooBig) << size;
    }
    // Only the XML load at the start of this test succeeded.
    EXPECT_EQ (p->bridge.epoch.load(), 1);
}

TEST (NativeDocument, ProjectFilesOpenInEveryTextFormTheyHad)
{
    // Plain UTF-8 is read where it lies; a byte-order mark, UTF-16 and a NUL byte (where juce::String's
    // text ends) read as before.
    auto p = tembrel::test::makeStandaloneProcessor();
    const auto song = tembrel::toJsonText (p->bridge.getWebProject()).toStdString();
    // The BOM bytes 0xFF 0xFE followed by a zero after each byte make UTF-16LE text; this holds
    // only while every byte of the song is below 0x80.
    std::string utf16 = "\xff\xfe";
    for (const auto c : song)
        utf16 += std::string ({c, '\0'});
    const std::pair<const char*, std::string> forms[] = {
        {"utf-8", song},
        {"utf-8-with-a-byte-order-mark", "\xef\xbb\xbf" + song},
        {"utf-16", utf16},
        {"nul-then-anything", song + std::string (1, '\0') + "\xff{"},
    };
    juce::TemporaryFile file (".json");
    for (const auto& [name, bytes] : forms)
    {
        ASSERT_TRUE (file.getFile().replaceWithData (bytes.data(), bytes.size()));
        juce::String error;
        EXPECT_TRUE (p->loadProjectFromFile (file.getFile(), error)) << name << ": " << error;
    }
    // All four forms loaded, so the epoch rose four times.
    EXPECT_EQ (p->bridge.epoch.load(), 4);
}

TEST (NativeDocument, FailedSaveKeepsTheOldFile)
{
    auto p = tembrel::test::makeStandaloneProcessor();
    // The save fails because the folder under /proc does not exist.
    EXPECT_FALSE (p->saveDocumentToFile (juce::File ("/proc/no-such-folder/song.json")));

    juce::TemporaryFile previous (".json");
    const auto target = previous.getFile();
    ASSERT_TRUE (target.replaceWithText ("old song"));
    // The save runs under a 100-byte file size limit; the test only expects the helper's return
    // value to equal 3.
    EXPECT_EQ (tembrel::test::runWithFileSizeLimit (100, [&] { return p->saveDocumentToFile (target); }), 3);
    EXPECT_EQ (target.loadFileAsString(), "old song");
    // After the failed save, the folder holds no visible file with the target's stem other than
    // the target itself.
    EXPECT_EQ (target.getParentDirectory()
                   .findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false,
                                    "*" + target.getFileNameWithoutExtension() + "*")
                   .size(),
               1);
    // No hidden file starting with a dot and the target's stem is left behind by the failed write.
    EXPECT_EQ (target.getParentDirectory()
                   .findChildFiles (juce::File::findFiles, false, "." + target.getFileNameWithoutExtension() + "*")
                   .size(),
               0);
}
