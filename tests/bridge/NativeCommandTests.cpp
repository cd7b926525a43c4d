/*
 * Drives the processor's native verbs through the fixture helpers command and commandError. Each
 * test checks the reply and the state left in engine, bridge, edits and sample store. Replies are
 * stale against bridge.epoch, and stale ones never run. "state" chooses its tempo, omits the song
 * the page holds and reports a peak cleared by each read. Preview verbs resolve a page lane id to
 * a native lane, and sample verbs store assets in the bank and link decoded audio to lanes. object
 * builds a var from name/value pairs. twoLaneSong is a page document whose lanes have ids 5 and 9.
 */
#include "WavFixtures.h"
#include "WebDocumentFixtures.h"

#include "engine/JsonText.h"

using namespace tembrel::test;

namespace
{
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    for (const auto& m : members)
        o->setProperty (m.first, m.second);
    return o;
}

juce::var twoLaneSong() { return parseJson (documentJson ({laneJson (5, "kick"), laneJson (9, "snare")})); }
} // namespace

TEST (NativeCommand, StaleRequestsAreAnsweredWithoutRunning)
{
    auto processor = makeStandaloneProcessor();
    // With the epoch at 3, every case below is judged against it.
    processor->bridge.epoch = 3;

    struct Case
    {
        const char* verb;
        int64_t epoch;
        bool stale;
    };
    // "hello" and "state" are answered at any epoch. Other verbs are stale under an older epoch (2
    // against 3) and under a differing one (0, 4, 5). -1 or the current epoch runs them. Unknown
    // verbs are also answered as stale rather than as unknown.
    const Case cases[] = {
        {"hello", 0, false}, {"state", 7, false}, {"context", 2, true}, {"context", 3, false},  {"context", -1, false},
        {"panic", 0, true},  {"Hello", 5, true},  {"nothing", 4, true}, {"transport", 2, true},
    };
    for (const auto& c : cases)
    {
        juce::String error;
        const auto reply = command (*processor, c.verb, object ({{"playing", true}}), c.epoch, &error);
        EXPECT_EQ ((bool) reply["stale"], c.stale) << c.verb << " " << c.epoch;
        if (c.stale)
        {
            // A stale reply has exactly these three members, in this order, and carries the
            // current song and epoch.
            EXPECT_EQ (memberNames (reply).joinIntoString (","), "stale,project,epoch");
            EXPECT_EQ ((juce::int64) reply["epoch"], 3);
            EXPECT_TRUE (reply["epoch"].isInt64());
            EXPECT_TRUE (reply["project"]["lanes"].isArray());
        }
    }
    // Nothing stale ran.
    EXPECT_FALSE (processor->engine.restartRequested.load());
    EXPECT_FALSE (processor->engine.internalPlaying.load());

    // Only with epoch -1 or the matching 3 does an unknown verb reach the unrecognized-action
    // error.
    EXPECT_EQ (commandError (*processor, "Hello", {}, -1), utf8 (u8"Acción no reconocida: Hello"));
    EXPECT_EQ (commandError (*processor, "nothing", {}, 3), utf8 (u8"Acción no reconocida: nothing"));
}

TEST (NativeCommand, SessionVerbs)
{
    auto processor = makeStandaloneProcessor();

    const auto hello = command (*processor, "hello");
    EXPECT_EQ (memberNames (hello).joinIntoString (","), "project,hostSync,standalone,protocol,epoch,host");
    EXPECT_TRUE ((bool) hello["hostSync"]);
    EXPECT_TRUE ((bool) hello["standalone"]);
    EXPECT_EQ (hello["host"].toString(), ""); // the standalone program runs in no host
    EXPECT_EQ ((int) hello["protocol"], 2);
    // A fresh standalone processor's own document reports 20 lanes.
    EXPECT_EQ (hello["project"]["lanes"].getArray()->size(), 20);

    EXPECT_TRUE ((bool) command (*processor, "context"));
    EXPECT_TRUE ((bool) command (*processor, "panic"));
    EXPECT_TRUE (processor->engine.restartRequested.load());
    EXPECT_TRUE ((bool) command (*processor, "stopPreview"));
    EXPECT_TRUE (processor->engine.stopPreviewRequest.load());
    EXPECT_TRUE ((bool) command (*processor, "cancelScene"));

    EXPECT_TRUE ((bool) command (*processor, "project", twoLaneSong()));
    // An invalid length is refused, and lanes[1].uid still being 9 shows that the song accepted
    // above stayed in place.
    EXPECT_EQ (commandError (*processor, "project", parseJson ("{\"stepCount\": 8}")), utf8 (u8"Longitud inválida"));
    EXPECT_EQ (processor->edits.project().lanes[1].uid, 9);

    const auto devices = command (*processor, "midiDevices");
    EXPECT_EQ (toJson (devices), "{\"outputs\": [], \"physicalPorts\": false}");

    // These engine counters are set directly, so each "state" member can be matched to its source.
    processor->engine.currentStep = 5;
    processor->engine.currentPpq = 1.25;
    processor->engine.outputPeak = 0.5f;
    processor->engine.appliedQueueId = 4;
    processor->bridge.epoch = 2;
    processor->engine.blocksRun = 7;
    // Epoch 0 is passed while the bridge is at 2, yet "state" still answers.
    const auto state = command (*processor, "state", {}, 0);
    EXPECT_EQ (memberNames (state).joinIntoString (","), "epoch,playing,step,ppq,bpm,peak,queueApplied,blocks,project");
    EXPECT_EQ ((juce::int64) state["epoch"], 2);
    EXPECT_FALSE ((bool) state["playing"]);
    EXPECT_EQ ((int) state["step"], 5);
    EXPECT_EQ ((double) state["ppq"], 1.25);
    // 108 is the song's tempo. engine.currentBpm is not what "state" reports here; the next test
    // gives the rule.
    EXPECT_EQ ((double) state["bpm"], 108.0);
    EXPECT_EQ ((double) state["peak"], 0.5);
    EXPECT_EQ ((juce::int64) state["queueApplied"], 4);
    EXPECT_EQ ((juce::int64) state["blocks"], 7);
    EXPECT_EQ (toJson (state["project"]), toJson (twoLaneSong()));

    auto hosted = makeHostedProcessor();
    // A hosted processor offers one output, the host, and a standalone one none.
    EXPECT_EQ (toJson (command (*hosted, "midiDevices")),
               utf8 (u8"{\"outputs\": [{\"id\": \"host\", \"name\": \"Salida MIDI del plugin \\u2192 DAW\"}], "
                     u8"\"physicalPorts\": false}"));
    EXPECT_FALSE ((bool) command (*hosted, "hello")["standalone"]);
}

// The tempo of "state" is the one the song runs at: the song's own, also before any block has run or after an edit
// that no block has seen yet, and a plug-in host's while it drives playback.
TEST (NativeCommand, StateGivesTheTempoTheSongRunsAt)
{
    struct Case
    {
        bool hosted, hostSync, audioRunning;
        double bpm;
    };
    // Only the hosted case with hostSync and running audio gives the last block's 96. Every other
    // case gives the song's own 97.
    const Case cases[] = {
        {false, false, false, 97.0}, {false, true, true, 97.0}, {true, true, true, 96.0},
        {true, true, false, 97.0},   {true, false, true, 97.0},
    };
    for (const auto& c : cases)
    {
        auto processor = c.hosted ? makeHostedProcessor() : makeStandaloneProcessor();
        auto& p = processor->edits.project();
        p.bpm = 97.0;
        p.hostSync = c.hostSync;
        processor->engine.currentBpm = 96.0; // what the last block used
        processor->engine.audioRunning = c.audioRunning;

        EXPECT_EQ ((double) command (*processor, "state", {}, 0)["bpm"], c.bpm)
            << c.hosted << c.hostSync << c.audioRunning;
    }
}

// The page polls "state" ten times a second; a page that says which song it holds gets the song only when the
// engine's differs.
TEST (NativeCommand, StateLeavesOutTheSongThePageAlreadyHolds)
{
    auto processor = makeStandaloneProcessor();
    ASSERT_TRUE ((bool) command (*processor, "project", twoLaneSong()));
    processor->bridge.epoch = 2;
    processor->engine.appliedQueueId = 4;

    struct Case
    {
        const char* data;
        bool withSong;
    };
    // The song is left out only when known.epoch and known.queueApplied are both numbers equal to
    // the engine's 2 and 4. A string epoch, a missing queueApplied or a non-object known brings it
    // back.
    const Case cases[] = {
        {"{}", true},
        {"{\"known\": {\"epoch\": 2, \"queueApplied\": 4}}", false},
        {"{\"known\": {\"epoch\": 1, \"queueApplied\": 4}}", true}, // the engine replaced the song
        {"{\"known\": {\"epoch\": 2, \"queueApplied\": 3}}", true}, // a scene switch happened
        {"{\"known\": {\"epoch\": \"2\", \"queueApplied\": 4}}", true},
        {"{\"known\": {\"epoch\": 2}}", true},
        {"{\"known\": 2}", true},
    };
    for (const auto& c : cases)
    {
        const auto state = command (*processor, "state", parseJson (c.data), 2);
        EXPECT_EQ (state.hasProperty ("project"), c.withSong) << c.data;
        EXPECT_EQ ((juce::int64) state["epoch"], 2) << c.data;
        if (c.withSong)
        {
            EXPECT_EQ (toJson (state["project"]), toJson (twoLaneSong())) << c.data;
        }
    }
}

TEST (NativeCommand, TransportStartsStopsAndDisarms)
{
    struct Case
    {
        bool hosted, hostSync, play;
        bool awaitingHost;
    };
    const Case cases[] = {
        {false, true, true, false}, // standalone never waits for a host
        {true, true, true, true},
        {true, false, true, false},
        {true, true, false, false},
    };
    for (const auto& c : cases)
    {
        auto processor = c.hosted ? makeHostedProcessor() : makeStandaloneProcessor();
        auto& p = processor->edits.project();
        p.hostSync = c.hostSync;
        // The queue is armed and a pending page document is set beforehand, so the test can see
        // whether a stop clears them.
        p.pendingArmed = true;
        WebBridgeTestAccess::pendingWebProject (processor->bridge) = juce::var (1);

        const auto reply = command (*processor, "transport", object ({{"playing", c.play}}));
        // The reply has the same shape for start and stop. awaitingHost is true only for a hosted
        // start under hostSync.
        EXPECT_EQ (toJson (reply), juce::String ("{\"playing\": false, \"awaitingHost\": ") +
                                       (c.awaitingHost ? "true" : "false") + ", \"blocks\": 0}");
        EXPECT_EQ (processor->engine.internalPlaying.load(), c.play);
        // A stop sets holdUntilStop, and a start leaves it clear.
        EXPECT_EQ (processor->engine.holdUntilStop.load(), !c.play);
        EXPECT_EQ (p.pendingArmed, c.play); // a stop disarms the scene queue
        EXPECT_EQ (processor->bridge.pendingDocument().isVoid(), !c.play);
    }
}

TEST (NativeCommand, PreviewFindsTheLaneThatSounds)
{
    auto processor = makeStandaloneProcessor();
    auto& request = processor->engine.previewLaneRequest;

    // The engine's own document: lanes only at slots 2 and 7 give web ids 3 and 8 at positions 0 and 1.
    {
        auto& p = processor->edits.project();
        for (int i = 0; i < tembrel::numLanes; ++i)
            p.lanes[i].enabled = i == 2 || i == 7;
    }
    struct Case
    {
        juce::var data;
        int lane, velocity, art;
    };
    // Velocity defaults to 100 and is clamped to 1 to 127. art is clamped to 0 to 3, so 7 gives 3
    // and -2 gives 0.
    const Case built[] = {
        {object ({{"laneId", 8}}), 7, 100, 0},
        {object ({{"laneId", 3}, {"velocity", 0}, {"art", 7}}), 2, 1, 3},
        {object ({{"laneId", 3}, {"velocity", 200}, {"art", -2}}), 2, 127, 0},
    };
    for (const auto& c : built)
    {
        request = -1;
        EXPECT_TRUE ((bool) command (*processor, "preview", c.data));
        EXPECT_EQ (request.load(), c.lane);
        EXPECT_EQ (processor->engine.previewVelocity.load(), c.velocity);
        EXPECT_EQ (processor->engine.previewArticulation.load(), c.art);
        // A lane preview sets no sample to play.
        EXPECT_EQ (processor->engine.previewSample.load(), nullptr);
    }
    // laneId 1 is slot 0, which is disabled, and a request without data finds no lane either.
    EXPECT_EQ (commandError (*processor, "preview", object ({{"laneId", 1}})), utf8 (u8"Rueda no encontrada"));
    EXPECT_EQ (commandError (*processor, "preview"), utf8 (u8"Rueda no encontrada"));

    // A page document: its n-th lane is native lane n, whatever its id.
    ASSERT_TRUE ((bool) command (*processor, "project", twoLaneSong()));
    request = -1;
    command (*processor, "preview", object ({{"laneId", 9}}));
    // In a page document the position decides: id 9 is the second lane, so native lane 1. Id 8 is
    // not in it.
    EXPECT_EQ (request.load(), 1);
    EXPECT_EQ (commandError (*processor, "preview", object ({{"laneId", 8}})), utf8 (u8"Rueda no encontrada"));
}

TEST (NativeCommand, SampleBankVerbs)
{
    auto processor = makeStandaloneProcessor();
    const auto wav = wavBase64 (4800);
    const auto other = wavBase64 (10);

    auto put = sampleRecord ("user-a", wav);
    put.getDynamicObject()->setProperty ("name", "Clap");
    EXPECT_TRUE ((bool) command (*processor, "bankPut", put));
    // "AAAA" does not decode as audio, and a second, different file under an existing id is
    // refused.
    EXPECT_EQ (commandError (*processor, "bankPut", sampleRecord ("user-b", "AAAA")),
               utf8 (u8"Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC/Ogg/MP3"));
    EXPECT_EQ (commandError (*processor, "bankPut", sampleRecord ("user-a", other)),
               utf8 (u8"El identificador de muestra ya contiene otro archivo"));
    EXPECT_TRUE ((bool) command (*processor, "bankPut", sampleRecord ("user-c", other)));

    // Unnamed entries get "Muestra" and targetInst "shaker". size is the decoded byte count, three
    // quarters of the base64 length here, and created is 0.
    EXPECT_EQ (toJson (command (*processor, "bankList")),
               "[{\"id\": \"user-a\", \"name\": \"Clap\", \"targetInst\": \"shaker\", \"size\": " +
                   juce::String (wav.length() * 3 / 4) +
                   ", \"created\": 0}, {\"id\": \"user-c\", \"name\": \"Muestra\", "
                   "\"targetInst\": \"shaker\", \"size\": " +
                   juce::String (other.length() * 3 / 4) + ", \"created\": 0}]");

    // "bankRemove" only unlists: the list shrinks to one, yet "bankGet" still returns user-c's
    // bytes.
    EXPECT_TRUE ((bool) command (*processor, "bankRemove", object ({{"assetId", "user-c"}})));
    EXPECT_EQ (command (*processor, "bankList").getArray()->size(), 1);
    const auto got = command (*processor, "bankGet", object ({{"assetId", "user-c"}}));
    EXPECT_EQ (memberNames (got).joinIntoString (","), "id,name,targetInst,base64,created");
    EXPECT_EQ (got["base64"].toString(), other);
    EXPECT_EQ (commandError (*processor, "bankGet", object ({{"assetId", "x"}})), utf8 (u8"Muestra no encontrada"));
    EXPECT_EQ (commandError (*processor, "bankRemove", object ({{"assetId", "x"}})), utf8 (u8"Muestra no encontrada"));

    // Putting an unlisted entry again leaves it unlisted.
    EXPECT_TRUE ((bool) command (*processor, "bankPut", sampleRecord ("user-c", other)));
    EXPECT_EQ (command (*processor, "bankList").getArray()->size(), 1);
}

TEST (NativeCommand, SampleAssignsAndPreviewAssetPlays)
{
    auto processor = makeStandaloneProcessor();
    ASSERT_TRUE ((bool) command (*processor, "project", twoLaneSong()));
    // 2400 frames at 48000 Hz last 0.05 s, the duration "previewAsset" reports below.
    const auto wav = wavBase64 (2400, 48000.0);

    auto assign = sampleRecord ("file-1", wav);
    assign.getDynamicObject()->setProperty ("name", "Golpe");
    assign.getDynamicObject()->setProperty ("laneId", 9);
    EXPECT_TRUE ((bool) command (*processor, "sample", assign));
    const auto doc = processor->bridge.getWebProject();
    // The page document's lane with id 9 is index 1. It gets the bank id and name, and lane 0 gets
    // neither.
    EXPECT_EQ (doc["lanes"][1]["sampleBankId"].toString(), "file-1");
    EXPECT_EQ (doc["lanes"][1]["sampleName"].toString(), "Golpe");
    EXPECT_FALSE (doc["lanes"][0].hasProperty ("sampleBankId"));
    const auto* sample = processor->bridge.bank()[0].decodedSample;
    // Native lane 1 points at the bank entry's decoded sample.
    EXPECT_EQ (processor->edits.project().lanes[1].laneSample, sample);

    // A sample that reaches no lane changes nothing: neither the bank nor the decoded audio.
    const auto storeBytes = processor->samples.bytesUsed();
    const auto characters = processor->bridge.bankCharacters();
    auto stray = sampleRecord ("file-2", wav);
    stray.getDynamicObject()->setProperty ("laneId", 77);
    EXPECT_EQ (commandError (*processor, "sample", stray), utf8 (u8"Rueda no encontrada"));
    EXPECT_EQ (processor->bridge.bank().size(), 1u);
    EXPECT_EQ (processor->samples.count(), 1u);
    EXPECT_EQ (processor->samples.bytesUsed(), storeBytes);
    EXPECT_EQ (processor->bridge.bankCharacters(), characters);
    EXPECT_EQ (commandError (*processor, "bankGet", object ({{"assetId", "file-2"}})),
               utf8 (u8"Muestra no encontrada"));

    // A preview of a listed entry leaves it listed; a new one stays in the bank unlisted.
    auto preview = sampleRecord ("file-1", wav);
    preview.getDynamicObject()->setProperty ("laneId", 5);
    // Lane id 5 is native lane 0. The preview plays the decoded sample already held for file-1, at
    // velocity 127.
    const auto reply = command (*processor, "previewAsset", preview);
    EXPECT_EQ (toJson (reply), "{\"duration\": 0.05}");
    EXPECT_EQ (processor->engine.previewLaneRequest.load(), 0);
    EXPECT_EQ (processor->engine.previewSample.load(), sample);
    EXPECT_EQ (processor->engine.previewVelocity.load(), 127);
    EXPECT_TRUE (processor->bridge.bank()[0].listed);

    auto nowhere = sampleRecord ("preview-x", wavBase64 (20));
    nowhere.getDynamicObject()->setProperty ("laneId", 6);
    // A lane id missing from the document is refused, but the asset is still kept in the bank,
    // unlisted.
    EXPECT_EQ (commandError (*processor, "previewAsset", nowhere), utf8 (u8"Selecciona una rueda para escuchar"));
    ASSERT_EQ (processor->bridge.bank().size(), 2u);
    EXPECT_FALSE (processor->bridge.bank()[1].listed);
    // A data value that is not a sample record is refused with the invalid-or-oversized message.
    EXPECT_EQ (commandError (*processor, "previewAsset", juce::var (3)), utf8 (u8"Muestra inválida o mayor de 25 MB"));
}

TEST (NativeCommand, SampleStoresTextAndChangesNothingWhenRefused)
{
    // Lane 1 has as many members as a lane may have, but for the two the assignment adds.
    juce::StringArray extra;
    // The extra members start at x4. They leave lane 1 short of room for sampleBankId and
    // sampleName, so the assignment would push it past maxObjectMembers.
    for (int i = 4; i < tembrel::maxObjectMembers - 1; ++i)
        extra.add ("\"x" + juce::String (i) + "\": 0");
    auto processor = makeStandaloneProcessor();
    ASSERT_TRUE ((bool) command (
        *processor, "project",
        parseJson (documentJson ({laneJson (1, "kick", 16, extra.joinIntoString (", ")), laneJson (2, "snare")}))));
    const auto song = toJson (processor->bridge.getWebProject());
    const auto wav = wavBase64 (2400, 48000.0);

    auto full = sampleRecord ("file-1", wav);
    full.getDynamicObject()->setProperty ("laneId", 1);
    EXPECT_EQ (commandError (*processor, "sample", full), utf8 (u8"Objeto JSON con demasiados miembros"));
    // The refusal stored nothing: the bank and the sample store stay empty and the song text is
    // unchanged.
    EXPECT_TRUE (processor->bridge.bank().empty());
    EXPECT_TRUE (SampleStoreTestAccess::sampleStore (processor->samples).empty());
    EXPECT_EQ (toJson (processor->bridge.getWebProject()), song);

    // Ids and names are stored as text, whatever was sent: a nested name cannot make the song too deep to open.
    auto odd = object ({{"assetId", 12}, {"base64", wav}, {"laneId", 2}, {"name", parseJson ("{\"x\": [[[1]]]}")}});
    // A numeric assetId and an object name are accepted and stored as text. The name keeps its
    // JSON form, so it adds no nesting to the song.
    EXPECT_TRUE ((bool) command (*processor, "sample", odd));
    const auto lane = processor->bridge.getWebProject()["lanes"][1];
    EXPECT_TRUE (lane["sampleBankId"].isString());
    EXPECT_EQ (lane["sampleBankId"].toString(), "12");
    EXPECT_TRUE (lane["sampleName"].isString());
    EXPECT_EQ (lane["sampleName"].toString(), "{\"x\": [[[1]]]}");
    ASSERT_EQ (processor->bridge.bank().size(), 1u);
    EXPECT_EQ (processor->bridge.bank()[0].name, "{\"x\": [[[1]]]}");
    EXPECT_EQ (processor->edits.project().lanes[1].laneSample,
               processor->bridge.bank()[0].decodedSample);
}

TEST (NativeCommand, PreviewAssetOnTheEnginesOwnDocumentUsesTheSlot)
{
    auto processor = makeStandaloneProcessor();
    {
        auto& p = processor->edits.project();
        for (int i = 0; i < tembrel::numLanes; ++i)
            p.lanes[i].enabled = i == 4 || i == 11;
    }
    auto preview = sampleRecord ("preview-1", wavBase64 (20));
    preview.getDynamicObject()->setProperty ("laneId", 12);
    command (*processor, "previewAsset", preview);
    EXPECT_EQ (processor->engine.previewLaneRequest.load(), 11);
}

TEST (NativeCommand, StatePeakIsTheLargestSinceTheLastState)
{
    // The default groove through the callback; "state" polls far apart see every block's peak in between.
    auto processor = makeStandaloneProcessor();
    // Blocks of 480 frames at 48000 Hz; 40 blocks are 0.4 s of the default groove.
    processor->prepareToPlay (48000.0, 480);
    command (*processor, "transport", object ({{"playing", true}}));
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    const auto renderBlocks = [&] (int blocks)
    {
        float largest = 0.0f;
        for (int i = 0; i < blocks; ++i)
        {
            processor->processBlock (buffer, midi);
            // The no-channel getMagnitude overload takes the largest absolute sample across all
            // channels of the block.
            largest = std::max (largest, buffer.getMagnitude (0, 480));
        }
        return largest;
    };

    const float loud = renderBlocks (40); // the first hits, then their decay
    ASSERT_GT (loud, 0.0f);
    EXPECT_EQ ((double) command (*processor, "state")["peak"], (double) loud);
    // Reading "state" clears the peak, so a second read with no block in between gives 0.
    EXPECT_EQ ((double) command (*processor, "state")["peak"], 0.0); // read and cleared

    const float next = renderBlocks (3);
    // Only the three blocks since the last read count toward this peak.
    EXPECT_EQ ((double) command (*processor, "state")["peak"], (double) next);
}
