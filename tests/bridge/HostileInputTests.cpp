// Sample files and XML that crashed or froze the engine, through every way they come in: the page's
// "bankPut", a project file that embeds the sample, and a host state chunk.
#include "EngineHostProcess.h"
#include "support/HostileSamples.h"

using namespace tembrel::test;

namespace
{
// Builds a "host.setState" request. Its base64 payload is a four-byte tag, then a length written
// little-endian by MemoryOutputStream, then the XML bytes and a zero byte. The length counts the
// XML plus that zero, so "<a/>" gives 5.
juce::String stateChunkRequest (int id, const std::string& xml)
{
    juce::MemoryOutputStream chunk;
    chunk.write ("VC2!", 4);
    chunk.writeInt ((int) xml.size() + 1);
    chunk.write (xml.data(), xml.size());
    chunk.writeByte (0);
    return request (id, "host.setState",
                    "{\"base64\": \"" + juce::Base64::toBase64 (chunk.getData(), chunk.getDataSize()) + "\"}");
}

// Wraps a one-lane project (lane 3, "kick") and a single sample record with the given asset id and
// base64 into native-format JSON text. The same text is written to a file for "open" and embedded
// in state XML for "host.setState".
juce::String nativeDocument (const juce::String& assetId, const juce::String& base64)
{
    return "{\"format\": \"CadroTembrelNative\", \"version\": 2, \"project\": " +
           documentJson ({laneJson (3, "kick")}) + ", \"samples\": [{\"assetId\": \"" + assetId + "\", \"base64\": \"" +
           base64 + "\"}]}";
}

/** Why a request failed: the reply's error, or the status a host state restore left behind. */
juce::String refusal (const juce::var& reply)
{
    // A state restore can answer ok yet report a failure in its status. So an ok reply yields
    // value.status, and a failed one yields its error.
    return (bool) reply["ok"] ? reply["value"]["status"].toString() : reply["error"].toString();
}
} // namespace

TEST (HostileInput, SamplesAreRefusedOrDecodedThroughEveryDoor)
{
    // createTempFile only names a path. createDirectory turns it into the folder that holds one
    // JSON file per case.
    const auto folder = juce::File::createTempFile ("engine-host-samples");
    ASSERT_TRUE (folder.createDirectory());
    // This is the message every door must give for any case whose frames is negative.
    const auto refused = utf8 (u8"Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC/Ogg/MP3");
    const auto cases = hostile::sampleCases();

    // Per case: the sample alone, a project file that carries it, a state chunk that carries it, and the
    // song and epoch the engine then reports.
    juce::StringArray requests;
    // Ids start at 1 and each case adds four requests, so case i's replies sit at i*4 to i*4+3 and
    // their order gives the door.
    int id = 1;
    for (const auto& c : cases)
    {
        // The encoding is computed once and fed to all three doors, so each door sees the same
        // bytes.
        const auto base64 = juce::Base64::toBase64 (c.bytes.data(), c.bytes.size());
        const auto name = juce::String (c.name);
        // Asset ids carry a per-door prefix (put-, open-, state-), so the three doors never write
        // under one id.
        requests.add (request (id++, "bankPut", "{\"assetId\": \"put-" + name + "\", \"base64\": \"" + base64 + "\"}"));

        const auto file = folder.getChildFile (name + ".json");
        ASSERT_TRUE (file.replaceWithText (nativeDocument ("open-" + name, base64)));
        requests.add (request (id++, "open", "{\"path\": " + toJson (file.getFullPathName()) + "}"));

        // The chunk's root holds the native document as text in a NativeWebDocument child.
        // singleLine() keeps the serialized XML on one line.
        juce::XmlElement state ("CadroTembrelNext62");
        state.createNewChildElement ("NativeWebDocument")->addTextElement (nativeDocument ("state-" + name, base64));
        requests.add (
            stateChunkRequest (id++, state.toString (juce::XmlElement::TextFormat().singleLine()).toStdString()));
        // A "hello" after each case reads back the song and epoch that the checks below compare.
        requests.add (request (id++, "hello"));
    }

    const auto replies = runEngineHost (requests);
    // id ends one past the last id used, so id - 1 is the number of requests sent.
    ASSERT_EQ (replies.size(), (size_t) id - 1);

    juce::var song;
    int epoch = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        const auto* r = &replies[i * 4];
        // A case with frames >= 0 must be decoded, and a negative one must be refused.
        const bool accepted = c.frames >= 0;
        // Doors 0, 1 and 2 are "bankPut", "open" and "host.setState", in the order they were added
        // above.
        for (int door = 0; door < 3; ++door)
        {
            EXPECT_EQ ((bool) r[door]["ok"], accepted) << c.name << " door " << door << ": " << toJson (r[door]);
            if (!accepted)
            {
                EXPECT_EQ (refusal (r[door]), refused) << c.name << " door " << door;
            }
        }

        // A refusal leaves the song and the epoch as they were; each accepted document raises the epoch.
        const auto& hello = r[3]["value"];
        // An accepted case brings two documents, the opened file and the restored state, hence
        // epoch += 2. "bankPut" never raises it.
        if (accepted)
            epoch += 2;
        else if (!song.isVoid())
        {
            EXPECT_EQ (toJson (hello["project"]), toJson (song)) << c.name;
        }
        EXPECT_EQ ((int) hello["epoch"], epoch) << c.name;
        // The song is updated after every case, so the next refusal compares against the latest
        // accepted song.
        song = hello["project"];
    }
    folder.deleteRecursively();
}

TEST (HostileInput, XmlThatLoopedOrSwelledIsRefusedQuickly)
{
    const auto folder = juce::File::createTempFile ("engine-host-xml");
    ASSERT_TRUE (folder.createDirectory());
    // Every variant except the first keeps this root and an empty Lanes element, so the hostile
    // part comes after valid structure.
    const std::string head = "<CadroTembrelNext62 version=\"1\"><Lanes/>";
    const std::string tail = "</CadroTembrelNext62>";
    std::string distinctAttributes = "<CadroTembrelNext62 version=\"1\"";
    // Gives the root 400000 differently named empty attributes.
    for (int i = 0; i < 400000; ++i)
        distinctAttributes += " a" + std::to_string (i) + "=\"\"";
    distinctAttributes += "><Lanes/>" + tail;
    std::string distinctTags = head;
    // Gives 100000 differently named empty child elements.
    for (int i = 0; i < 100000; ++i)
        distinctTags += "<t" + std::to_string (i) + "/>";
    distinctTags += tail;

    std::string manyElements = head;
    // Reserving the full size up front avoids repeated reallocation while the string grows to
    // about 100 MB.
    manyElements.reserve ((size_t) 100663296);
    // Appends 4-byte "<e/>" elements until one more plus the closing tag would pass 100663296
    // bytes.
    while (manyElements.size() + 4 + tail.size() <= (size_t) 100663296)
        manyElements += "<e/>";
    manyElements += tail;

    // The first three texts put a processing instruction among text: in a bare <a> root, inside a
    // child, and directly in the root.
    const std::string texts[] = {
        "<a><?p?>x</a>", head + "<x>a<?p?>b</x>" + tail, head + "<?p?>x" + tail, distinctAttributes, distinctTags,
        manyElements,
    };

    juce::StringArray requests{request (1, "hello")};
    int id = 2;
    for (const auto& text : texts)
    {
        // Only texts under 8 MiB (8 << 20) also go through a state chunk. The big element text
        // goes only through "open", so a text costs one or two requests.
        if (text.size() < ((size_t) 8 << 20))
            requests.add (stateChunkRequest (id++, text));
        // The file name uses the id of the "open" request about to be added.
        const auto file = folder.getChildFile ("song" + juce::String (id) + ".xml");
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        requests.add (request (id++, "open", "{\"path\": " + toJson (file.getFullPathName()) + "}"));
    }
    // The last "hello" reuses id without incrementing it, so the reply count equals id.
    requests.add (request (id, "hello"));

    const auto replies = runEngineHost (requests);
    ASSERT_EQ (replies.size(), (size_t) id);
    // Every reply between the first and the last "hello" must be the XML refusal.
    for (size_t i = 1; i + 1 < replies.size(); ++i)
        EXPECT_EQ (refusal (replies[i]), utf8 (u8"XML inválido")) << i;

    const auto& last = replies.back()["value"];
    // Epoch 0 and the first hello's project show that no refused text changed the song.
    EXPECT_EQ ((int) last["epoch"], 0);
    EXPECT_EQ (toJson (last["project"]), toJson (replies[0]["value"]["project"]));
    folder.deleteRecursively();
}

TEST (HostileInput, RestoredSamplePathsAreNotLookedForInTheWorkingDirectory)
{
    const auto folder = juce::File::createTempFile ("engine-host-paths");
    ASSERT_TRUE (folder.createDirectory());
    const auto good = hostile::wav16 (100, 1);
    ASSERT_TRUE (folder.getChildFile ("kick.wav").replaceWithData (good.data(), good.size()));
    // Two Sample entries name the same file: instrument 3 by the bare relative name and instrument
    // 4 by its absolute path. toJson supplies the double quotes of the attribute.
    const auto xml = "<CadroTembrelNext62 version=\"1\"><Lanes/><Samples><Sample instrument=\"3\" path=\"kick.wav\"/>"
                     "<Sample instrument=\"4\" path=" +
                     toJson (folder.getChildFile ("kick.wav").getFullPathName()).toStdString() +
                     "/></Samples></CadroTembrelNext62>";

    // The working directory is the folder holding kick.wav while the host runs, so a lookup
    // relative to it would find the file. It is restored straight after.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (folder.setAsCurrentWorkingDirectory()); // the engine host starts here
    const auto replies = runEngineHost ({stateChunkRequest (1, xml)});
    previous.setAsCurrentWorkingDirectory();

    ASSERT_EQ (replies.size(), 1u);
    EXPECT_TRUE ((bool) replies[0]["ok"]);
    // The restore still answers ok. Its status reports kick.wav as pending with a read error
    // rather than loaded from the working directory.
    EXPECT_EQ (replies[0]["value"]["status"].toString(),
               utf8 (u8"Muestras pendientes (se usa síntesis): kick.wav: Formato no admitido o archivo ilegible. "
                     u8"Usa WAV/AIFF/FLAC/Ogg/MP3.; "));
    folder.deleteRecursively();
}
