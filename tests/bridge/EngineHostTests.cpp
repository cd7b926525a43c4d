/*
 * Drives the engine host process through its stdin and checks each reply line. The tests cover
 * whether it answers as an in-process processor does, how it renders blocks and WAV files, and
 * where it places MIDI in frames. They also cover saving and opening by path, and how it restores
 * state chunks and counts epochs. Other cases refuse hostile chunks, files and malformed lines
 * with Spanish errors while the song stays as it was. Every test starts a fresh host, so each
 * sequence begins from the default song.
 */
#include "EngineHostProcess.h"
#include "support/Mp3Fixtures.h"

#include <sys/stat.h>

using namespace tembrel::test;

TEST (EngineHost, AnswersAsTheCommandHandlerDoes)
{
    // Round-tripping through parseJson and toJson gives the same formatting the host uses, so
    // project replies can be compared as text.
    const auto song = toJson (parseJson (documentJson ({laneJson (3, "kick"), laneJson (4, "guira")})));
    const auto replies = runEngineHost ({
        request (1, "hello"),
        request (2, "project", song, 0),
        request (3, "preview", "{\"laneId\": 77}", 0),
        request (4, "panic", "{}", 5),
        "not json",
        "{\"id\": 6, \"command\": \"state\", \"data\": " + juce::String::repeatedString ("[", 300) + "}",
        request (7, "Hello"),
        request (8, "state"),
    });
    // Every line gets exactly one reply, even "not json" and the over-nested one, so eight lines
    // give eight replies.
    ASSERT_EQ (replies.size(), 8u);

    // The same processor in this process gives the same values.
    auto reference = makeStandaloneProcessor();
    const auto expectedHello = reference->nativeCommand ("hello", {}, -1);
    EXPECT_EQ (toJson (replies[0]), "{\"id\": 1, \"ok\": true, \"value\": " + toJson (expectedHello) + "}");

    EXPECT_EQ (toJson (replies[1]), "{\"id\": 2, \"ok\": true, \"value\": true}");
    EXPECT_EQ (toJson (replies[2]),
               toJson (parseJson (utf8 (u8"{\"id\": 3, \"ok\": false, \"error\": \"Rueda no encontrada\"}"))));
    // Request 4 carries epoch 5, which does not match the host's, so it is answered as stale with
    // the current project attached; that project equals song, showing request 2 was applied.
    EXPECT_TRUE ((bool) replies[3]["value"]["stale"]);
    EXPECT_EQ (toJson (replies[3]["value"]["project"]), song);
    EXPECT_FALSE ((bool) replies[4]["ok"]);
    // A line that does not parse cannot give back its id, so the reply has none.
    EXPECT_TRUE (replies[4]["id"].isVoid());
    EXPECT_EQ (replies[5]["error"].toString(), utf8 (u8"Documento JSON demasiado anidado"));
    // Verbs are matched with their case: "Hello" is refused, though "hello" is known.
    EXPECT_EQ (replies[6]["error"].toString(), utf8 (u8"Acción no reconocida: Hello"));
    EXPECT_EQ (toJson (replies[7]["value"]["project"]), song);
}

TEST (EngineHost, RendersBlocksAndWritesTheWav)
{
    // A name that does not exist yet, so no file already in the temporary folder is overwritten.
    const auto file =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("render", ".wav");
    const auto path = toJson (file.getFullPathName());
    const auto replies = runEngineHost (
        {
            request (1, "host.render", "{\"blocks\": 3}"),
            request (2, "host.render", "{\"seconds\": 0.25, \"path\": " + path + "}"),
            request (3, "host.render", "{\"seconds\": -1}"),
            request (4, "host.render", "{\"seconds\": 1, \"path\": \"relative.wav\"}"),
        },
        {"--block", "256"});
    ASSERT_EQ (replies.size(), 4u);
    // With --block 256, three blocks are 3 × 256 = 768 frames.
    EXPECT_EQ ((int) replies[0]["value"]["frames"], 768);
    // A quarter second at the 48000 Hz the file reports is 12000 frames.
    EXPECT_EQ ((int) replies[1]["value"]["frames"], 12000);
    EXPECT_TRUE (replies[1]["value"]["midi"].isArray());
    // A negative length and a relative path are both refused.
    EXPECT_FALSE ((bool) replies[2]["ok"]);
    EXPECT_FALSE ((bool) replies[3]["ok"]);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->lengthInSamples, 12000);
    // The reader is closed first so the file is no longer open when it is deleted.
    reader.reset();
    file.deleteFile();

    int exitCode = 0;
    // A zero block size stops the host before any reply, with exit status 2.
    EXPECT_TRUE (runEngineHost ({}, {"--block", "0"}, &exitCode).empty());
    EXPECT_EQ (exitCode, 2);
}

TEST (EngineHost, RenderReportsTheMidiAtSamplesFromTheHostsStart)
{
    const auto song =
        "{\"theme\": \"circo\", \"bpm\": 120, \"stepCount\": 16, \"lanes\": [{\"id\": 1, \"inst\": \"kick\", "
        "\"genre\": \"Pop\", \"route\": \"both\", \"gate\": 50, \"events\": " +
        eventsJson (16, {0, 4}) + "}]}";
    // The two blocks rendered before play starts move the host's clock forward, so the MIDI
    // positions below count from the host's start, not from the start of play.
    const auto replies = runEngineHost ({
        request (1, "host.render", "{\"blocks\": 2}"),
        request (2, "project", song),
        request (3, "transport", "{\"playing\": true}"),
        request (4, "host.render", "{\"seconds\": 1}"),
    });
    ASSERT_EQ (replies.size(), 4u);
    // Each MIDI entry begins with its frame, followed by the message bytes; 153 and 137 are
    // note-on and note-off status bytes on MIDI channel 10. Worked through: 24960 − 960 = 24000
    // frames, which is 0.5 s at 48 kHz, and 3360 − 960 = 2400 frames, which is 50 ms.
    const auto render = replies[3]["value"];
    EXPECT_EQ ((int) render["frames"], 48000);
    EXPECT_GT ((double) render["peak"], 0.01);
    EXPECT_LE ((double) render["peak"], 1.0);

    // Steps 0 and 4 at 120 BPM: half a second apart, the first where playing began (after 960 frames);
    // the note-offs come a 50 ms gate later.
    EXPECT_EQ (toJson (render["midi"]), "[[960, 153, 36, 100], [3360, 137, 36, 0], [24960, 153, 36, 100], "
                                        "[27360, 137, 36, 0]]");
}

TEST (EngineHost, FileVerbsByPathAndTheStateChunk)
{
    // createTempFile gives an unused name; the folder is made at that name on the next line.
    const auto folder = juce::File::createTempFile ("engine-host-files");
    ASSERT_TRUE (folder.createDirectory());
    const auto path = [&] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    // JSON::toString quotes and escapes the path, so any character it holds stays valid in the
    // request.
    const auto data = [&] (const char* name) { return "{\"path\": " + juce::JSON::toString (path (name)) + "}"; };

    const auto replies = runEngineHost ({
        request (1, "save", data ("song"), 0),
        request (2, "exportMidi", data ("song.mid"), 0),
        request (3, "exportWav", data ("song"), 0),
        request (4, "open", data ("song.json"), 0),
        request (5, "open", data ("song.json"), 0), // the open raised the epoch: stale now
        request (6, "save", "{\"path\": \"relative.json\"}", 1),
        request (7, "host.getState"),
    });
    ASSERT_EQ (replies.size(), 7u);

    EXPECT_TRUE ((bool) replies[0]["ok"]);
    // A save named "song" is given the ".json" extension, and exportWav likewise gives "song.wav".
    EXPECT_EQ (replies[0]["value"]["file"].toString(), "song.json");
    EXPECT_TRUE (replies[0]["value"]["project"].isVoid()); // only "open" hands a song back
    EXPECT_TRUE (folder.getChildFile ("song.json").existsAsFile());
    EXPECT_EQ (replies[1]["value"]["file"].toString(), "song.mid");
    EXPECT_EQ (replies[2]["value"]["file"].toString(), "song.wav");
    EXPECT_GT (folder.getChildFile ("song.wav").getSize(), 1000000);

    EXPECT_TRUE ((bool) replies[3]["ok"]);
    // The open at epoch 0 raised the host's epoch to 1.
    EXPECT_EQ ((int) replies[3]["value"]["epoch"], 1);
    EXPECT_TRUE (replies[3]["value"]["project"]["lanes"].isArray());
    EXPECT_TRUE ((bool) replies[4]["value"]["stale"]);

    EXPECT_FALSE ((bool) replies[5]["ok"]);
    EXPECT_TRUE (replies[5]["error"].toString().isNotEmpty());

    const auto base64 = replies[6]["value"]["base64"].toString();
    EXPECT_TRUE (base64.startsWith ("VkMyI")); // "VC2!"

    const auto restored =
        runEngineHost ({request (1, "host.setState", "{\"base64\": \"" + base64 + "\"}"), request (2, "hello")});
    ASSERT_EQ (restored.size(), 2u);
    EXPECT_EQ ((int) restored[0]["value"]["epoch"], 1);
    EXPECT_EQ ((int) restored[1]["value"]["epoch"], 1);
    folder.deleteRecursively();
}

TEST (EngineHost, HostileStatesAndFilesAreRefusedAndTheSongStays)
{
    const auto folder = juce::File::createTempFile ("engine-host-hostile");
    ASSERT_TRUE (folder.createDirectory());
    // A DOCTYPE followed by 200000 nested elements that are never closed; each of the other texts
    // puts a lone 0xDB byte, which is not valid UTF-8, in a different place.
    const auto deep = "<!DOCTYPE r [>" + juce::String::repeatedString ("<a>", 200000).toStdString();
    const std::string hostileTexts[] = {
        deep,
        "<r><!--\xdb-->",
        "<CadroTembrelNext62 version=\"1\"><?x\xdb?><Lanes/></CadroTembrelNext62>",
        "<CadroTembrelNext62 version=\"1\" bpm=\"\xdb\"><Lanes/></CadroTembrelNext62>",
        "<CadroTembrelNext62 version=\"1\">\xdb<Lanes/></CadroTembrelNext62>",
    };

    juce::StringArray requests{request (1, "hello")};
    int id = 2;
    for (const auto& text : hostileTexts)
    {
        // The chunk is assembled by hand: the four magic bytes, a little-endian int for the text's
        // length counting its closing NUL, then the text and the NUL.
        juce::MemoryOutputStream chunk;
        chunk.write ("VC2!", 4);
        chunk.writeInt ((int) text.size() + 1);
        chunk.write (text.data(), text.size());
        chunk.writeByte (0);
        requests.add (
            request (id++, "host.setState",
                     "{\"base64\": \"" + juce::Base64::toBase64 (chunk.getData(), chunk.getDataSize()) + "\"}"));
    }

    const auto fifo = folder.getChildFile ("song.json");
    // A FIFO named like a song: opening it for reading in the usual way would wait for a writer,
    // so the host must refuse it rather than hang.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto deepFile = folder.getChildFile ("deep.xml");
    ASSERT_TRUE (deepFile.replaceWithData (deep.data(), deep.size()));
    const auto brokenFile = folder.getChildFile ("broken.xml");
    ASSERT_TRUE (brokenFile.replaceWithData (hostileTexts[1].data(), hostileTexts[1].size()));
    struct Open
    {
        juce::File file;
        const char* error;
    };
    // /dev/zero and /dev/urandom never end, and the folder is not a file; all four get the generic
    // failure, while the two XML files get "XML inválido".
    const Open opens[] = {
        {fifo, u8"No se pudo completar la operación"},
        {juce::File ("/dev/zero"), u8"No se pudo completar la operación"},
        {juce::File ("/dev/urandom"), u8"No se pudo completar la operación"},
        {folder, u8"No se pudo completar la operación"},
        {deepFile, u8"XML inválido"},
        {brokenFile, u8"XML inválido"},
    };
    for (const auto& o : opens)
        requests.add (request (id++, "open", "{\"path\": " + toJson (o.file.getFullPathName()) + "}", 0));
    requests.add (request (id, "hello"));

    const auto replies = runEngineHost (requests);
    // After the loop, id is the last id used, which is also the number of requests.
    ASSERT_EQ (replies.size(), (size_t) id);

    // A refused chunk is reported in the reply or in the status it leaves; either way it says why.
    for (size_t i = 1; i <= std::size (hostileTexts); ++i)
    {
        const auto& reply = replies[i];
        // A chunk refused after being accepted shows up in the status of an ok reply rather than
        // as an error.
        const auto why = (bool) reply["ok"] ? reply["value"]["status"].toString() : reply["error"].toString();
        EXPECT_EQ (why, utf8 (u8"XML inválido")) << i;
    }
    for (size_t i = 0; i < std::size (opens); ++i)
    {
        const auto& reply = replies[1 + std::size (hostileTexts) + i];
        EXPECT_FALSE ((bool) reply["ok"]) << opens[i].file.getFullPathName();
        EXPECT_EQ (reply["error"].toString(), utf8 (opens[i].error)) << opens[i].file.getFullPathName();
    }

    const auto& last = replies.back();
    // Epoch 0 and the same project as the first hello show that none of the refused chunks or
    // files changed the song.
    EXPECT_EQ ((int) last["value"]["epoch"], 0);
    EXPECT_EQ (toJson (last["value"]["project"]), toJson (replies[0]["value"]["project"]));
    folder.deleteRecursively();
}

TEST (EngineHost, SavingRefusesFoldersAndWritesThroughLinks)
{
    const auto folder = juce::File::createTempFile ("engine-host-save");
    ASSERT_TRUE (folder.createDirectory());
    // A folder sits where the saved file would go; the save must fail and leave the folder in
    // place.
    const auto inTheWay = folder.getChildFile ("folder.json");
    ASSERT_TRUE (inTheWay.createDirectory());
    const auto real = folder.getChildFile ("real.json");
    ASSERT_TRUE (real.replaceWithText ("old"));
    const auto link = folder.getChildFile ("link.json");
    // link.json points to real.json; the save must write through the link and leave the link
    // itself in place.
    ASSERT_TRUE (real.createSymbolicLink (link, true));
    const auto data = [] (const juce::File& f) { return "{\"path\": " + toJson (f.getFullPathName()) + "}"; };

    const auto replies = runEngineHost ({
        request (1, "save", data (inTheWay), 0),
        request (2, "save", data (link), 0),
        request (3, "hello"),
    });
    ASSERT_EQ (replies.size(), 3u);
    EXPECT_EQ (replies[0]["error"].toString(),
               utf8 (u8"No se pudo completar la operación: no se pudo escribir «folder.json»: no es un archivo, sino "
                     u8"una carpeta u otro elemento del sistema; no se ha modificado"));
    EXPECT_TRUE (inTheWay.isDirectory());
    EXPECT_TRUE ((bool) replies[1]["ok"]);
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (real.loadFileAsString().contains ("CadroTembrelNative"));
    EXPECT_TRUE ((bool) replies[2]["ok"]);
    folder.deleteRecursively();
}

TEST (EngineHost, AnswersEveryLineAndRefusesInSpanishWithoutChangingTheSong)
{
    const auto song = toJson (parseJson (documentJson ({laneJson (3, "kick")})));
    std::string manyMembers = "{";
    // 200000 members, enough to be refused as too many.
    for (int i = 0; i < 200000; ++i)
        manyMembers += (i > 0 ? ",\"m" : "\"m") + std::to_string (i) + "\":0";
    manyMembers += "}";

    const std::string nul (1, '\0');
    // Thirty items, so the echoed command is cut short after twelve with "…".
    std::string longList = "\"x\"";
    for (int i = 1; i < 30; ++i)
        longList += ", \"x\"";
    struct Case
    {
        std::string line;
        const char* error; // UTF-8
    };
    const Case cases[] = {
        {"", u8"Petición inválida"},
        {"   \r", u8"Petición inválida"},
        {nul + "{\"id\": 2, \"command\": \"hello\"}", u8"Petición inválida: contiene un carácter nulo"},
        {"{\"id\": 3, \"command\": \"hello\"}" + nul + "x", u8"Petición inválida: contiene un carácter nulo"},
        {"{\"id\": 4, \"command\": \"hello\", \"data\": \"\xdb\"}", u8"Petición inválida: el texto no es UTF-8"},
        {"{\"id\": 5, \"command\": \"project\", \"data\": {\"bpm\": 9",
         u8"JSON inválido: se esperaba ',' o '}' (línea 1, columna 50)"},
        {"{\"id\": 6, \"command\": \"sta", u8"JSON inválido: texto sin cerrar (línea 1, columna 26)"},
        {"{\"id\": 7, \"command\": \"project\", \"data\": " + manyMembers + "}",
         u8"Objeto JSON con demasiados miembros"},
        {"{\"id\": 8, \"command\": {\"verb\": [1, 2]}}", u8"Acción no reconocida: {\"verb\": [1, 2]}"},
        {"{\"id\": 9, \"command\": [" + longList + "]}", u8"Acción no reconocida: [\"x\", \"x\", \"x\", \"x\", \"x\", "
                                                         u8"\"x\", \"x\", \"x\", \"x\", \"x\", \"x\", \"x\",…"},
        {request (10, "project", documentJson ({laneJson (4, "kick", 16, "\"inst\": {\"a\": null}")})).toStdString(),
         u8"Instrumento no reconocido: {\"a\": null}"},
    };

    // The input is built as a std::string so the NUL bytes and the lone 0xDB byte reach the host
    // unchanged.
    std::string input = request (1, "project", song).toStdString() + "\n";
    for (const auto& c : cases)
        input += c.line + "\n";
    input += request (11, "state").toStdString() + "\n";

    const auto lines = runEngineHostRaw (input);
    // One reply for each case plus the first and last requests, including replies to the empty and
    // whitespace-only lines.
    ASSERT_EQ (lines.size(), (int) std::size (cases) + 2);
    EXPECT_EQ (lines[0], "{\"id\": 1, \"ok\": true, \"value\": true}");
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto reply = parseJson (lines[(int) i + 1]);
        EXPECT_FALSE ((bool) reply["ok"]) << cases[i].line.substr (0, 60);
        EXPECT_EQ (reply["error"].toString(), utf8 (cases[i].error)) << cases[i].line.substr (0, 60);
    }
    // After all the refusals, the song is still the one the first request set.
    EXPECT_EQ (toJson (parseJson (lines[lines.size() - 1])["value"]["project"]), song);
}

TEST (EngineHost, SetStateReportsWhatTheRestoreDid)
{
    // Wraps XML in JUCE's binary chunk and then in the base64 member that host.setState reads.
    const auto chunkText = [] (const juce::XmlElement& xml)
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (xml, chunk);
        return "{\"base64\": \"" + juce::Base64::toBase64 (chunk.getData(), chunk.getSize()) + "\"}";
    };
    const auto foreign = chunkText (juce::XmlElement ("SomethingElse"));
    juce::XmlElement damaged ("CadroTembrelNext62");
    // The document text is cut off in the middle of an object.
    damaged.createNewChildElement ("NativeWebDocument")->addTextElement ("{\"format\": \"CadroTembrelNative\", ");
    const juce::TemporaryFile damagedFile (".json");
    ASSERT_TRUE (damagedFile.getFile().replaceWithText (
        "{\"format\": \"CadroTembrelNative\",\n \"project\": {\"songName\": \"M"));

    const auto replies = runEngineHost ({
        request (1, "host.setState", "{\"base64\": \"AAAA\"}"),
        request (2, "host.setState", foreign),
        request (3, "host.setState", chunkText (damaged)),
        request (4, "open", "{\"path\": " + toJson (damagedFile.getFile().getFullPathName()) + "}"),
        request (5, "host.getState"),
        request (6, "hello"),
    });
    ASSERT_EQ (replies.size(), 6u);
    EXPECT_EQ (replies[0]["error"].toString(), utf8 (u8"Estado inválido"));
    EXPECT_EQ (replies[1]["error"].toString(), utf8 (u8"No es un proyecto Cadro Tembrel Next 62 compatible"));
    // Neither the damaged chunk nor the cut file nor the rejected chunks counted as a restore, so
    // the epoch is still 0.
    EXPECT_EQ (replies[2]["error"].toString(), utf8 (u8"JSON inválido: objeto sin cerrar (línea 1, columna 1)"));
    EXPECT_EQ (replies[3]["error"].toString(), utf8 (u8"JSON inválido: texto sin cerrar (línea 2, columna 28)"));
    EXPECT_EQ ((int) replies[5]["value"]["epoch"], 0);

    // A chunk's text (here over 64 KiB, decoded where it lies in the request line) restores; a long text
    // anywhere else in the request is no chunk.
    const auto saved = replies[4]["value"]["base64"].toString();
    ASSERT_GT (saved.length(), 65536);
    // Requests 2 to 5 each alter one thing: the long text in another member, one "*" at position
    // 70000, the text inside an array, and a long member outside data. Only request 5 still
    // restores.
    const auto again = runEngineHost ({
        request (1, "host.setState", "{\"base64\": \"" + saved + "\"}"),
        request (2, "host.setState", "{\"base64\": \"AAAA\", \"other\": \"" + saved + "\"}"),
        request (3, "host.setState", "{\"base64\": \"" + saved.replaceSection (70000, 1, "*") + "\"}"),
        request (4, "host.setState", "{\"base64\": [\"" + saved + "\"]}"),
        "{\"id\": 5, \"command\": \"host.setState\", \"data\": {\"base64\": \"" + saved + "\"}, \"x\": \"" + saved +
            "\"}",
        request (6, "host.setState", "{\"base64\": \"" + saved + "\"}"),
    });
    ASSERT_EQ (again.size(), 6u);
    EXPECT_TRUE ((bool) again[0]["ok"]);
    EXPECT_EQ ((int) again[0]["value"]["epoch"], 1);
    for (const size_t i : {size_t (1), size_t (2), size_t (3)})
        EXPECT_EQ (again[i]["error"].toString(), utf8 (u8"Estado inválido")) << i;
    EXPECT_TRUE ((bool) again[4]["ok"]);
    // Only the successful restores (requests 1, 5 and 6) raise the epoch, giving 1, 2 and 3.
    EXPECT_EQ ((int) again[4]["value"]["epoch"], 2);
    EXPECT_EQ ((int) again[5]["value"]["epoch"], 3);
}

TEST (EngineHost, Mp3SamplesDecodeAndDamagedOnesAreRefused)
{
    const auto record = [] (const char* id, const char* base64)
    { return juce::String ("{\"assetId\": \"") + id + "\", \"base64\": \"" + base64 + "\"}"; };
    const auto replies = runEngineHost ({
        request (1, "bankPut", record ("damaged", tembrel::test::damagedMp3Base64)),
        request (2, "bankPut", record ("tone", tembrel::test::toneMp3Base64)),
        request (3, "bankList"),
    });
    ASSERT_EQ (replies.size(), 3u);
    // The damaged sample is refused and never stored, so the bank lists only "tone".
    EXPECT_EQ (replies[0]["error"].toString(), utf8 (u8"Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC/Ogg/MP3"));
    EXPECT_TRUE ((bool) replies[1]["ok"]) << toJson (replies[1]);
    ASSERT_EQ (replies[2]["value"].size(), 1);
    EXPECT_EQ (replies[2]["value"][0]["id"].toString(), "tone");
}
