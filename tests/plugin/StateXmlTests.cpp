/*
 * Tests of the processor's state chunk: the framing of "VC2!", a little-endian text length, the
 * XML text and a NUL, and round trips of every lane block through getStateInformation and
 * setStateInformation. They also cover states refused with nothing changed (wrong root or version,
 * oversized, hostile or garbage chunks), defaults and clamps when lane XML is read, parameter
 * values brought into range, and missing sample files. Last comes the native web document carried
 * inside the XML, read from the host's bytes and in place. Helpers build scrambled projects,
 * framed chunks and lane XML. Most checks watch two counters: bridge.epoch, raised once per
 * accepted restore, and the snapshot's revision.
 */
#include "bridge/WavFixtures.h"
#include "engine/JsonText.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
/** Fills every lane block with values that differ per block, lane and step. */
void scramble (tembrel::Project& p)
{
    // Each field is a formula of lane index i and block number, so a lane or block read into the
    // wrong place shows as a mismatch. For example, lane 2 in block 9 gets uid 9003, enabled ((2 +
    // 9) % 3 = 2), instrument 11, length 1 + (14 + 9) % 32 = 24 and channel 12.
    auto fill = [] (tembrel::Lane (&lanes)[tembrel::numLanes], int block)
    {
        for (int i = 0; i < tembrel::numLanes; ++i)
        {
            auto& l = lanes[i];
            l.uid = 1000 * block + i + 1;
            l.enabled = (i + block) % 3 != 0;
            l.instrument = (i + block) % 20;
            l.length = 1 + (i * 7 + block) % 32;
            l.channel = 1 + (i + block) % 16;
            l.mute = i % 5 == 0;
            l.solo = i % 7 == 0;
            l.gain = 0.01f * (float) (i % 200);
            l.pan = -1.0f + 0.025f * (float) (i % 80);
            l.mid = (float) (i % 36) - 18.0f;
            l.midHz = 200.0f + 50.0f * (float) i;
            l.attack = 1.0f + (float) (i % 99);
            l.release = 25.0f + (float) i;
            l.makeup = (float) (i % 24) - 12.0f;
            l.low = 0.5f * (float) (i % 30) - 7.0f;
            l.high = -0.25f * (float) (i % 40);
            l.threshold = -0.5f * (float) (i % 96);
            l.ratio = 1.0f + 0.125f * (float) (i % 88);
            l.reverb = 0.01f * (float) (i % 100);
            l.delay = 1.0f - 0.01f * (float) (i % 100);
            for (int s = 0; s < tembrel::numSteps; ++s)
            {
                auto& step = l.steps[s];
                step.on = (s + i + block) % 4 == 0;
                step.velocity = 1 + (s * 13 + i + block) % 127;
                // Offsets run from -100 to 99.5 in halves, and articulations cycle through 0 to 3.
                step.offset = 0.5f * (float) ((s + i) % 400) - 100.0f;
                step.art = (s + block) % 4;
            }
        }
    };
    // The current lanes use block 9 and each scene slot uses its own index, so blocks differ from
    // one another.
    fill (p.lanes, 9);
    for (int b = 0; b < tembrel::numSceneSlots; ++b)
    {
        // Odd slots are marked used and even ones unused, yet every slot's lanes are filled, so
        // unused slots' lanes must round-trip as well.
        p.sceneSlots[b].used = b % 2 == 1;
        fill (p.sceneSlots[b].lanes, b);
    }
    p.bpm = 97.5;
    p.theme = 2;
    p.scene = 5;
    p.snap = false;
    p.hostSync = false;
}

// Compares every lane field and step with exact ==, so a value changed by the text format fails
// here, reported per lane and per step.
void expectSameLanes (const tembrel::Lane (&a)[tembrel::numLanes], const tembrel::Lane (&b)[tembrel::numLanes])
{
    for (int i = 0; i < tembrel::numLanes; ++i)
    {
        const auto& x = a[i];
        const auto& y = b[i];
        EXPECT_TRUE (x.uid == y.uid && x.enabled == y.enabled && x.instrument == y.instrument && x.length == y.length &&
                     x.channel == y.channel && x.mute == y.mute && x.solo == y.solo && x.gain == y.gain &&
                     x.pan == y.pan && x.mid == y.mid && x.midHz == y.midHz && x.attack == y.attack &&
                     x.release == y.release && x.makeup == y.makeup && x.low == y.low && x.high == y.high &&
                     x.threshold == y.threshold && x.ratio == y.ratio && x.reverb == y.reverb && x.delay == y.delay)
            << "lane " << i;
        for (int s = 0; s < tembrel::numSteps; ++s)
            EXPECT_TRUE (x.steps[s].on == y.steps[s].on && x.steps[s].velocity == y.steps[s].velocity &&
                         x.steps[s].offset == y.steps[s].offset && x.steps[s].art == y.steps[s].art)
                << "lane " << i << " step " << s;
    }
}

juce::MemoryBlock chunkOf (TembrelProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** XML text framed as a host state chunk: magic, length, the text and a NUL. */
juce::MemoryBlock framedChunk (const juce::String& xmlText)
{
    juce::MemoryBlock chunk;
    // MemoryOutputStream writes the int little-endian. The length counts the text without its NUL,
    // and the write of length + 1 bytes copies that NUL from toRawUTF8.
    juce::MemoryOutputStream out (chunk, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8() + 1);
    out.flush();
    return chunk;
}

juce::String laneXml (const juce::String& attributes, int steps = 0)
{
    // Every step is on; the first has velocity 0 and the rest 50, which lets the reader's velocity
    // clamp be seen.
    juce::String s = "<Lane " + attributes + ">";
    for (int i = 0; i < steps; ++i)
        s << "<Step on=\"1\" velocity=\"" << (i == 0 ? 0 : 50) << "\"/>";
    return s + "</Lane>";
}

bool restoreText (TembrelProcessor& p, const juce::String& xmlText, juce::String& error)
{
    auto xml = juce::parseXML (xmlText);
    EXPECT_NE (xml, nullptr);
    return p.restoreFromXml (*xml, error);
}
} // namespace

TEST (StateXml, LaneFormatRoundTripsAllNineLaneBlocks)
{
    auto source = tembrel::test::makeStandaloneProcessor();
    source->editProject (scramble);
    source->editProject ([] (tembrel::Project& p) { p.revision += 0; });
    const auto chunk = chunkOf (*source);

    // Chunk framing: magic, little-endian text length, the text and a NUL.
    const auto* bytes = static_cast<const unsigned char*> (chunk.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The frame is 8 header bytes, then length bytes of text, then the NUL, so the size is length
    // + 9 and the last byte is zero.
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (chunk.getSize(), 8u + length + 1u);
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);

    auto target = tembrel::test::makeStandaloneProcessor();
    // A restore raises the epoch by exactly one.
    const auto epochBefore = target->bridge.epoch.load();
    target->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (target->bridge.epoch.load(), epochBefore + 1);

    auto a = source->edits.snapshot();
    auto b = target->edits.snapshot();
    EXPECT_EQ (b->bpm, 97.5);
    EXPECT_EQ (b->theme, 2);
    EXPECT_EQ (b->scene, 5);
    EXPECT_FALSE (b->snap);
    EXPECT_FALSE (b->hostSync);
    expectSameLanes (a->lanes, b->lanes);
    for (int s = 0; s < tembrel::numSceneSlots; ++s)
    {
        EXPECT_EQ (a->sceneSlots[s].used, b->sceneSlots[s].used);
        expectSameLanes (a->sceneSlots[s].lanes, b->sceneSlots[s].lanes);
    }
    // Fields the lane format does not carry come back with their defaults.
    EXPECT_TRUE (b->lanes[3].routeInternal && b->lanes[3].routeMidi && b->lanes[3].artNoteMap);
    EXPECT_EQ (b->lanes[3].midiNote, -1);
    EXPECT_EQ (b->lanes[3].gate, 50.0f);
}

TEST (StateXml, RefusedStatesChangeNothing)
{
    // The four forms are version 2, no version, another root element, and version 1 with no Lanes
    // child. Each must fail with the same error, leave the epoch at 0 and the revision as it was,
    // and keep lane 0 at its default, enabled.
    const juce::String lanes = "<Lanes>" + laneXml ("enabled=\"1\"") + "</Lanes>";
    const char* refused[] = {"<CadroTembrelNext62 version=\"2\">%</CadroTembrelNext62>",
                             "<CadroTembrelNext62>%</CadroTembrelNext62>", "<Other version=\"1\">%</Other>",
                             "<CadroTembrelNext62 version=\"1\"/>"};
    for (auto* form : refused)
    {
        auto p = tembrel::test::makeStandaloneProcessor();
        const auto before = p->edits.snapshot();
        juce::String error;
        EXPECT_FALSE (restoreText (*p, juce::String (form).replace ("%", lanes), error)) << form;
        EXPECT_EQ (error, "No es un proyecto Cadro Tembrel Next 62 compatible");
        EXPECT_EQ (p->bridge.epoch.load(), 0);
        EXPECT_EQ (p->edits.snapshot()->revision, before->revision);
        EXPECT_TRUE (p->edits.snapshot()->lanes[0].enabled);
    }
}

TEST (StateXml, LaneFormatReadingDefaultsLimitsAndClamps)
{
    // More Lane elements than are read, after a Junk element. Lane 79 still gets uid 179 (100 +
    // 79), so the Junk element takes no lane index.
    juce::String lanes = "<Lanes><Junk/>";
    for (int i = 0; i < 85; ++i)
        lanes << laneXml (i == 4 ? "enabled=\"1\"" : "uid=\"" + juce::String (100 + i) + "\" gain=\"5\"",
                          i == 0 ? 40 : 1);
    lanes << "</Lanes>";
    // The tempo of 500 is above the range and must come back as 300. The two Sample elements name
    // instruments -1 and 20, which must be ignored, so every sample path stays empty.
    const juce::String xml =
        "<CadroTembrelNext62 version=\"1\" bpm=\"500\">" + lanes +
        "<Samples><Sample instrument=\"-1\" path=\"/a.wav\"/><Sample instrument=\"20\" path=\"/b.wav\"/></Samples>" +
        "</CadroTembrelNext62>";
    auto p = tembrel::test::makeStandaloneProcessor();
    juce::String error;
    ASSERT_TRUE (restoreText (*p, xml, error)) << error;
    auto project = p->edits.snapshot();
    EXPECT_EQ (project->bpm, 300.0);
    // Lane 4 has no uid attribute and gets its index + 1; lane 0's gain of 5 is clamped to 2 and
    // its step velocity of 0 is raised to 1.
    EXPECT_EQ (project->lanes[4].uid, 5);
    EXPECT_EQ (project->lanes[79].uid, 179);
    EXPECT_EQ (project->lanes[0].gain, 2.0f);
    EXPECT_EQ (project->lanes[0].steps[0].velocity, 1);
    // Lane 0 was given 40 steps; step 31 is read, while the steps beyond the lane's array are
    // dropped.
    EXPECT_TRUE (project->lanes[0].steps[31].on);
    EXPECT_FALSE (project->sceneSlots[0].used);
    for (const auto& path : p->samples.paths())
        EXPECT_TRUE (path.isEmpty());
}

TEST (StateXml, EveryRestoreRaisesTheCounters)
{
    auto p = tembrel::test::makeStandaloneProcessor();
    // The processor's own default state, restored twice: each restore raises the epoch, the
    // revision and the restart counter by one, and a restore leaves no undo history.
    const auto chunk = chunkOf (*p);
    const auto before = p->edits.snapshot();
    p->setStateInformation (chunk.getData(), (int) chunk.getSize());
    p->setStateInformation (chunk.getData(), (int) chunk.getSize());
    const auto after = p->edits.snapshot();
    EXPECT_EQ (p->bridge.epoch.load(), 2);
    EXPECT_EQ (after->revision, before->revision + 2);
    EXPECT_EQ (after->restartCounter, before->restartCounter + 2);
    EXPECT_EQ (p->edits.undoDepth(), 0u);
}

TEST (StateXml, ChunkSizeLimits)
{
    auto source = tembrel::test::makeStandaloneProcessor();
    source->editProject ([] (tembrel::Project& p) { p.bpm = 150.0; });
    const auto chunk = chunkOf (*source);

    // 134217729 bytes (2^27 + 1), zeroed, with a real chunk at the start. The zeros after the
    // chunk's own length are passed in as part of the size.
    juce::MemoryBlock big (134217729, true);
    big.copyFrom (chunk.getData(), 0, chunk.getSize());

    struct Case
    {
        int size;
        bool restored;
    };
    // A size of 0 and 2^27 + 1 are refused while 2^27 is restored, so the limit is 2^27 bytes
    // inclusive.
    for (const auto& c : {Case{0, false}, Case{134217729, false}, Case{134217728, true}})
    {
        auto p = tembrel::test::makeStandaloneProcessor();
        p->setStateInformation (big.getData(), c.size);
        EXPECT_EQ (p->edits.snapshot()->bpm == 150.0, c.restored) << c.size;
        EXPECT_EQ (p->bridge.epoch.load(), c.restored ? 1 : 0) << c.size;
    }
}

TEST (StateXml, HostileChunksAreRefusedSafely)
{
    const auto chunkWithText = [] (const std::string& text)
    {
        juce::MemoryBlock chunk;
        juce::MemoryOutputStream out (chunk, false);
        out.write ("VC2!", 4);
        // Unlike framedChunk, this length field counts the trailing NUL.
        out.writeInt ((int) text.size() + 1);
        out.write (text.data(), text.size());
        out.writeByte (0);
        out.flush();
        return chunk;
    };
    // A version-1 root at 140 BPM with an empty Lanes element; % is replaced by the hostile part,
    // placed before the lanes.
    const std::string lanes = "<CadroTembrelNext62 version=\"1\" bpm=\"140\">%<Lanes/></CadroTembrelNext62>";
    const auto inState = [&] (const std::string& inner)
    { return juce::String (lanes).replace ("%", inner).toStdString(); };
    // Nesting 200000 deep (bare, and behind an unclosed DOCTYPE), an entity declaration after a
    // comment and a processing instruction, raw bytes inside a comment, a processing instruction,
    // an attribute and the text, and an entity whose value is markup.
    const std::string refused[] = {
        juce::String::repeatedString ("<a>", 200000).toStdString(),
        "<!DOCTYPE r [>" + juce::String::repeatedString ("<a>", 200000).toStdString(),
        "<!-- c --><?p?><!DOCTYPE r [<!ENTITY e \"x\">]>" + juce::String::repeatedString ("<a>", 300).toStdString(),
        "<r><!--\xdb-->",
        inState ("<?x\xdb?>"),
        inState ("<Samples><Sample instrument=\"1\" path=\"\xdb\"/></Samples>"),
        inState ("\xed\xa0\x80"),
        "<!DOCTYPE r [<!ENTITY e \"<a>\">]>" + inState ("&e;"),
    };
    for (const auto& text : refused)
    {
        auto p = tembrel::test::makeStandaloneProcessor();
        const auto revision = p->edits.snapshot()->revision;
        const auto chunk = chunkWithText (text);
        p->setStateInformation (chunk.getData(), (int) chunk.getSize());
        // A refusal leaves the epoch at 0 and the revision unchanged, and sets the invalid-XML
        // status text.
        EXPECT_EQ (p->bridge.epoch.load(), 0) << text.substr (0, 60);
        EXPECT_EQ (p->edits.snapshot()->revision, revision);
        EXPECT_EQ (p->statusText(), juce::String::fromUTF8 ("XML inválido")) << text.substr (0, 60);

        // The processor goes on working: the same state without the hostile part restores.
        const auto fine = chunkWithText (inState (""));
        // The same processor then takes the clean state (epoch 1, tempo 140), so a refused chunk
        // leaves it able to restore.
        p->setStateInformation (fine.getData(), (int) fine.getSize());
        EXPECT_EQ (p->bridge.epoch.load(), 1);
        EXPECT_EQ (p->edits.snapshot()->bpm, 140.0);
    }

    auto p = tembrel::test::makeStandaloneProcessor();
    // Bytes without the magic are not restored; the epoch stays 0.
    const char garbage[] = "not a chunk at all";
    p->setStateInformation (garbage, sizeof (garbage));
    EXPECT_EQ (p->bridge.epoch.load(), 0);
}

TEST (StateXml, SavedParameterValuesAreBroughtIntoRange)
{
    struct Case
    {
        const char* id;
        const char* saved;
        float restored;
    };
    // Non-finite saved values fall back to the default (master 0.75, dry 0), and finite ones are
    // clamped: master to 0 to 1.5, dry to at most 1. A value in range such as 1.25 is kept.
    const Case cases[] = {
        {"master", "nan", 0.75f},  {"master", "inf", 0.75f}, {"master", "-inf", 0.75f},
        {"master", "5", 1.5f},     {"master", "-3", 0.0f},   {"master", "1e300", 1.5f},
        {"master", "1.25", 1.25f}, {"dry", "7", 1.0f},       {"dry", "nan", 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + c.saved);
        // Starts from a valid state XML of a fresh processor and rewrites only the value attribute
        // of the parameter under test.
        auto xml = tembrel::test::makeStandaloneProcessor()->createStateXml();
        auto* params = xml->getChildByName ("Parameters");
        ASSERT_NE (params, nullptr);
        for (auto* param : params->getChildIterator())
            if (param->getStringAttribute ("id") == c.id)
                param->setAttribute ("value", c.saved);

        auto p = tembrel::test::makeStandaloneProcessor();
        juce::String error;
        ASSERT_TRUE (p->restoreFromXml (*xml, error)) << error;
        EXPECT_FLOAT_EQ (p->parameters.getRawParameterValue (c.id)->load(), c.restored);
    }
}

TEST (StateXml, MissingSampleFilesAreListedAndSynthesisIsUsed)
{
    const auto missing =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tembrel-missing-kick.wav");
    // The file is deleted first, so its path surely does not exist.
    missing.deleteFile();
    const juce::String xml = "<CadroTembrelNext62 version=\"1\"><Lanes/><Samples><Sample instrument=\"3\" path=\"" +
                             missing.getFullPathName() + "\"/></Samples></CadroTembrelNext62>";
    auto p = tembrel::test::makeStandaloneProcessor();
    juce::String error;
    ASSERT_TRUE (restoreText (*p, xml, error));
    // The missing-file status appears only after the pending update is handled. Instrument 3 is
    // then left without a sample, so synthesis plays.
    p->handleUpdateNowIfNeeded();
    EXPECT_TRUE (p->statusText().startsWith (juce::String::fromUTF8 ("Muestras pendientes (se usa síntesis): ")));
    EXPECT_TRUE (p->statusText().contains ("tembrel-missing-kick.wav"));
    EXPECT_EQ (p->samples.instrumentSamples()[3].load(), nullptr);
}

TEST (StateXml, TheNativeDocumentReadsTheSameHoweverItsElementIsWritten)
{
    // The document's text is read apart from the rest of the XML when it is one block of text; anything
    // else goes through JUCE's parser. Both must give what JUCE's parser gives.
    auto source = tembrel::test::makeStandaloneProcessor();
    juce::String error;
    // The name holds a quote, an ampersand, angle brackets and a non-ASCII letter, so the
    // document's XML text needs escapes and UTF-8. The var takes ownership of the DynamicObject.
    auto* record = new juce::DynamicObject();
    record->setProperty ("assetId", "kick-1");
    record->setProperty ("name", juce::String::fromUTF8 (u8"Bombo \"seco\" & <grave>\u00e9"));
    record->setProperty ("base64", tembrel::test::wavBase64 (64));
    ASSERT_TRUE (source->bridge.addWebSample (juce::var (record), error)) << error;
    auto song = source->bridge.getWebProject();
    song.getDynamicObject()->setProperty ("bpm", 133);
    ASSERT_TRUE (source->applyWebProject (song, error, false)) << error;
    // The JSON text of the document before saving, the reference that every restored variant must
    // give back.
    const auto saved = tembrel::toJsonText (source->bridge.buildNativeDocument());

    const auto chunk = chunkOf (*source);
    // The text starts after the 8-byte header and ends at the NUL. 19 is the length of
    // "<NativeWebDocument>", so open is where the content starts; if the tag were missing, open
    // would be -1 + 19 = 18, which the next check refuses.
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (chunk.getData()) + 8));
    const auto open = text.indexOf ("<NativeWebDocument>") + 19;
    const auto close = text.indexOf ("</NativeWebDocument>");
    ASSERT_GT (open, 19);
    const auto content = text.substring (open, close);
    const auto withContent = [&] (const juce::String& newContent)
    { return text.substring (0, open) + newContent + text.substring (close); };

    // Variants of one document: as saved; escapes written as numeric references with CRLF between
    // items; other spellings of the entities; white space around the text; a comment inside the
    // text; the JSON in a CDATA section; and a second NativeWebDocument element holding "[" after
    // the first. Every variant must give saved.
    const juce::String variants[] = {
        text,
        withContent (content.replace ("&quot;, &quot;", "&quot;,\r\n&#x22;").replace ("&quot;:", "&#34;:")),
        withContent (content.replace ("&amp;", "&AMP;").replace ("&lt;", "&#60;")),
        withContent ("\r\n  " + content + "  \n"),
        withContent (content.replace ("&quot;, &quot;", "&quot;, <!-- x -->&quot;")),
        withContent ("<![CDATA[" + saved + "]]>"),
        text.replace ("</NativeWebDocument>", "</NativeWebDocument><NativeWebDocument>[</NativeWebDocument>"),
    };
    // Each read from the host's bytes and from bytes the restore may change (where a block that JUCE's
    // parser must read is left as it was for it).
    for (const bool inPlace : {false, true})
        for (const auto& variant : variants)
        {
            // A fresh frame per pass, since the in-place restore may change the bytes it is given.
            auto framed = framedChunk (variant);
            auto target = tembrel::test::makeStandaloneProcessor();
            const auto restored =
                inPlace ? target->restoreStateChunkInPlace (framed.getData(), (int) framed.getSize(), error)
                        : target->restoreStateChunk (framed.getData(), (int) framed.getSize(), error);
            ASSERT_TRUE (restored) << error << " in " << variant.substring (open - 20, open + 80);
            EXPECT_EQ (tembrel::toJsonText (target->bridge.buildNativeDocument()), saved)
                << variant.substring (open - 20, open + 80);
        }

    // Text that is only white space is no text to JUCE: nothing to read, and nothing changes.
    for (const auto& blankContent : {juce::String (" \r\n "), juce::String ("&#32;&#x0A;")})
        for (const bool inPlace : {false, true})
        {
            auto target = tembrel::test::makeStandaloneProcessor();
            auto framed = framedChunk (withContent (blankContent));
            // White-space-only content, written plainly or as character references, must make
            // either restore fail, leaving the epoch at 0.
            EXPECT_FALSE (inPlace ? target->restoreStateChunkInPlace (framed.getData(), (int) framed.getSize(), error)
                                  : target->restoreStateChunk (framed.getData(), (int) framed.getSize(), error));
            EXPECT_EQ (target->bridge.epoch.load(), 0);
        }
}

TEST (StateXml, LargeSampleFilesComeBackFromTheChunkExactlyAsTheyCame)
{
    // A sample's long text is read from the chunk into its file's bytes: its text comes back as it came,
    // also where it is not the one text of its bytes ("=" inside it), and a document whose long texts are
    // not all samples' (a long song name) is read as texts.
    const auto canonical = tembrel::test::wavBase64 (60000);
    juce::MemoryOutputStream file;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (file, canonical));
    const auto* bytes = static_cast<const char*> (file.getData());
    // The same bytes as two Base64 runs joined. 40000 = 3 × 13333 + 1, so the first run ends in
    // "==" padding, which then lies inside the text and not at its end.
    const auto split =
        juce::Base64::toBase64 (bytes, 40000) + juce::Base64::toBase64 (bytes + 40000, file.getDataSize() - 40000);
    ASSERT_TRUE (split.contains ("=") && split.indexOf ("=") < split.length() - 2);

    // A 70000-character song name gives the document a long text that is not a sample's; 10
    // characters gives none.
    for (const int songNameLength : {10, 70000})
    {
        auto source = tembrel::test::makeStandaloneProcessor();
        juce::String error;
        ASSERT_TRUE (source->bridge.addWebSample (tembrel::test::sampleRecord ("canonical", canonical), error))
            << error;
        ASSERT_TRUE (source->bridge.addWebSample (tembrel::test::sampleRecord ("split", split), error)) << error;
        auto song = source->bridge.getWebProject();
        song.getDynamicObject()->setProperty ("songName", juce::String::repeatedString ("n", songNameLength));
        ASSERT_TRUE (source->applyWebProject (song, error, false)) << error;
        const auto saved = tembrel::toJsonText (source->bridge.buildNativeDocument());
        const auto chunk = chunkOf (*source);

        for (const bool inPlace : {false, true})
        {
            // Each pass restores from its own copy, since the in-place restore may change the
            // bytes and chunk must stay intact for the next pass.
            auto copy = chunk;
            auto target = tembrel::test::makeStandaloneProcessor();
            ASSERT_TRUE (inPlace ? target->restoreStateChunkInPlace (copy.getData(), (int) copy.getSize(), error)
                                 : target->restoreStateChunk (copy.getData(), (int) copy.getSize(), error))
                << error;
            EXPECT_EQ (tembrel::toJsonText (target->bridge.buildNativeDocument()), saved)
                << "song name of " << songNameLength << (inPlace ? ", in place" : "");
            EXPECT_EQ (target->samples.count(), 2u);
            EXPECT_EQ (target->samples.bytesUsed(), 2 * 60000 * 8);
        }
    }
}

TEST (StateXml, InstrumentSampleFilesPlayOnThroughSavesOfTheNativeDocument)
{
    // A host session whose state names an instrument's sample file: after the page has sent its song, the state
    // carries the native document beside the path, and every later restore and save plays the same sound.
    juce::TemporaryFile sampleFile (".wav");
    {
        juce::MemoryOutputStream bytes;
        ASSERT_TRUE (juce::Base64::convertFromBase64 (
            bytes,
            tembrel::test::wavBase64 (4800, 48000.0, 1, 16, [] (int f, int) { return f % 40 < 20 ? 0.6f : -0.6f; })));
        ASSERT_TRUE (sampleFile.getFile().replaceWithData (bytes.getData(), bytes.getDataSize()));
    }
    juce::String steps;
    // 16 steps, on every fourth step (0, 4, 8, 12) at velocity 110.
    for (int s = 0; s < 16; ++s)
        steps << "<Step on=\"" << (s % 4 == 0 ? 1 : 0) << "\" velocity=\"110\"/>";
    const juce::String xml = "<CadroTembrelNext62 version=\"1\" bpm=\"120\"><Lanes><Lane uid=\"1\" enabled=\"1\" "
                             "instrument=\"3\" length=\"16\">" +
                             steps + "</Lane></Lanes><Samples><Sample instrument=\"3\" path=\"" +
                             sampleFile.getFile().getFullPathName() + "\"/></Samples></CadroTembrelNext62>";

    juce::TemporaryFile wav (".wav");
    // Renders the processor to the temporary WAV and returns its bytes, so comparing bytes
    // compares the sound.
    const auto render = [&] (TembrelProcessor& p)
    {
        juce::String error;
        EXPECT_TRUE (p.renderWavFile (wav.getFile(), error)) << error;
        juce::MemoryBlock bytes;
        wav.getFile().loadFileAsData (bytes);
        return bytes;
    };

    auto first = tembrel::test::makeStandaloneProcessor();
    juce::String error;
    ASSERT_TRUE (restoreText (*first, xml, error)) << error;
    // The sample file is loaded only when the pending update is handled; instrument 3 then holds
    // it.
    first->handleUpdateNowIfNeeded();
    ASSERT_NE (first->samples.instrumentSamples()[3].load(), nullptr);
    // The page sends its song; from now on the state holds the native document.
    ASSERT_TRUE (first->applyWebProject (first->bridge.getWebProject(), error, false)) << error;
    const auto sound = render (*first);

    // The synthesis sounds otherwise: the comparison below sees the sample.
    auto synthesised = tembrel::test::makeStandaloneProcessor();
    // The same state with the path emptied. Its render must differ, or the equality checks below
    // would not show the file's sound surviving.
    ASSERT_TRUE (restoreText (*synthesised, xml.replace (sampleFile.getFile().getFullPathName(), ""), error));
    synthesised->handleUpdateNowIfNeeded();
    ASSERT_NE (render (*synthesised), sound);

    auto chunk = chunkOf (*first);
    // Two generations of restore and save, each from the chunk the previous processor saved: every
    // chunk must still hold the native document and render the same bytes.
    for (int save = 1; save <= 2; ++save)
    {
        ASSERT_TRUE (juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (chunk.getData()) + 8))
                         .contains ("<NativeWebDocument>"));
        auto next = tembrel::test::makeStandaloneProcessor();
        ASSERT_TRUE (next->restoreStateChunk (chunk.getData(), (int) chunk.getSize(), error)) << error;
        next->handleUpdateNowIfNeeded();
        EXPECT_EQ (next->statusText(), "Proyecto restaurado") << "restore " << save;
        EXPECT_TRUE (render (*next) == sound) << "restore " << save;
        chunk = chunkOf (*next);
    }

    // A project file cannot hold the file's sound: the save says which sound it leaves out.
    EXPECT_EQ (first->leftOutOfProjectFile(),
               juce::String::fromUTF8 (u8"El proyecto no incluye los sonidos de instrumento tomados de archivos (al "
                                       u8"abrirlo sonarán sintetizados): ") +
                   sampleFile.getFile().getFileName());
    // A processor with no instrument sound taken from a file leaves nothing out of a project file.
    EXPECT_EQ (synthesised->leftOutOfProjectFile(), "");
}
