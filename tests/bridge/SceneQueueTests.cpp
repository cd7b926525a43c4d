#include "WebDocumentFixtures.h"

using namespace tembrel::test;

namespace
{
juce::var queueData (const juce::String& sceneId, const juce::var& quant = {})
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("sceneId", sceneId);
    if (!quant.isVoid())
        o->setProperty ("quant", quant);
    return o;
}

/** A song with a saved 16-step scene "coro" (clave, id 30), a 32-step scene "final" and an unsaved "verso". */
juce::var songWithScenes (int steps = 16)
{
    const auto coro = "{\"stepCount\": 16, \"lanes\": [" + laneJson (30, "clave", 16, "\"midiChannel\": 0") + "]}";
    const auto last =
        "{\"stepCount\": 32, \"lanes\": [" + laneJson (31, "cowbell", 32) + ", " + laneJson (32, "tambora", 32) + "]}";
    return parseJson (documentJson ({laneJson (1, "kick", steps), laneJson (2, "snare", steps)},
                                    "\"scenes\": [{\"id\": \"verso\", \"name\": \"V\", \"stamp\": null}, "
                                    "{\"id\": \"coro\", \"name\": \"C\", \"stamp\": " +
                                        coro +
                                        "}, "
                                        "{\"id\": \"final\", \"name\": \"F\", \"stamp\": " +
                                        last + "}]",
                                    steps));
}

std::unique_ptr<TembrelProcessor> playingProcessor (int steps = 16)
{
    auto processor = makeStandaloneProcessor();
    EXPECT_TRUE ((bool) command (*processor, "project", songWithScenes (steps)));
    processor->engine.audioPlaying = true;
    return processor;
}
} // namespace

TEST (SceneQueue, SwitchBeatFollowsTheQuantisation)
{
    struct Case
    {
        juce::var quant;
        int songSteps;
        double ppq, origin, atPpq;
    };
    const Case cases[] = {
        {"bar", 16, 0.0, 0.0, 4.0},        {"two", 16, 0.0, 0.0, 8.0},       {"pattern", 16, 0.0, 0.0, 4.0},
        {"pattern", 32, 0.0, 0.0, 8.0},    {"bar", 16, 5.3, 0.0, 8.0},       {"bar", 16, 8.0, 0.0, 12.0},
        {"pattern", 32, 21.0, 16.0, 24.0}, {"pattern", 16, 2.0, 16.0, 20.0}, // origin ahead of the position
        {"BAR", 16, 5.3, 0.0, 8.0},        {2, 16, 5.3, 0.0, 8.0},           {{}, 16, 9.0, 0.0, 12.0},
        {"two", 16, 8.0, 3.0, 16.0}, // only "pattern" uses the origin
    };
    for (const auto& c : cases)
    {
        auto processor = playingProcessor (c.songSteps);
        processor->engine.currentPpq = c.ppq;
        processor->engine.originPpq = c.origin;
        const auto reply = command (*processor, "queueScene", queueData ("final", c.quant));
        SCOPED_TRACE (toJson (c.quant) + " " + juce::String (c.ppq));
        EXPECT_EQ (memberNames (reply).joinIntoString (","), "queued,atPpq");
        EXPECT_EQ ((double) reply["atPpq"], c.atPpq);
        EXPECT_EQ (processor->edits.project().pendingPpq, c.atPpq);
    }
}

TEST (SceneQueue, ArmingPublishesTheSceneAndKeepsItsDocument)
{
    auto processor = playingProcessor();
    auto& p = processor->edits.project();
    const auto revision = p.revision;

    EXPECT_EQ (commandError (*processor, "queueScene", queueData ("verso")), utf8 (u8"Escena sin guardar"));
    EXPECT_EQ (commandError (*processor, "queueScene", queueData ("nada")), utf8 (u8"Escena sin guardar"));
    EXPECT_EQ (p.revision, revision);

    command (*processor, "queueScene", queueData ("coro"));
    EXPECT_TRUE (p.pendingArmed);
    EXPECT_EQ (p.pendingQueueId, 1);
    EXPECT_EQ (p.revision, revision + 1);
    EXPECT_TRUE (p.sceneSlots[0].used);
    EXPECT_EQ (p.sceneSlots[0].lanes[0].uid, 30);
    EXPECT_EQ (p.sceneSlots[0].lanes[0].channel, 1); // clamped before the audio thread can play it
    EXPECT_FALSE (p.sceneSlots[0].lanes[1].enabled);
    EXPECT_EQ (p.lanes[0].uid, 1); // the current lanes play on until the switch

    const auto& pending = processor->bridge.pendingDocument();
    EXPECT_EQ (pending["currentSceneId"].toString(), "coro");
    EXPECT_EQ ((int) pending["stepCount"], 16);
    EXPECT_EQ ((int) pending["lanes"][0]["id"], 30);

    const auto& published = processor->edits.acquirePublished();
    EXPECT_TRUE (published.pendingArmed);
    EXPECT_EQ (published.sceneSlots[0].lanes[0].uid, 30);

    // A second request replaces the first, with the next id; page edits keep it armed.
    command (*processor, "queueScene", queueData ("final"));
    EXPECT_EQ (p.pendingQueueId, 2);
    EXPECT_EQ (p.sceneSlots[0].lanes[1].uid, 32);
    EXPECT_TRUE ((bool) command (*processor, "project", songWithScenes()));
    EXPECT_TRUE (p.pendingArmed);
    EXPECT_EQ (p.sceneSlots[0].lanes[1].uid, 32);

    // A stamp that fails to parse arms nothing and keeps the armed switch.
    auto bad = songWithScenes();
    bad["scenes"][1]["stamp"]["lanes"][0].getDynamicObject()->setProperty ("events", juce::Array<juce::var>());
    WebBridgeTestAccess::storedWebProject (processor->bridge) = bad; // as if the page had sent it before validation
    EXPECT_EQ (commandError (*processor, "queueScene", queueData ("coro")),
               utf8 (u8"Cada rueda debe contener 16 o 32 pasos válidos"));
    EXPECT_EQ (p.pendingQueueId, 2);

    EXPECT_TRUE ((bool) command (*processor, "cancelScene"));
    EXPECT_FALSE (p.pendingArmed);
    EXPECT_TRUE (processor->bridge.pendingDocument().isVoid());
    EXPECT_EQ (p.pendingQueueId, 2); // kept, as are the beat and the slot
    EXPECT_TRUE (p.sceneSlots[0].used);
}

TEST (SceneQueue, PerformedSwitchIsAdoptedWithTheEpochRaised)
{
    auto processor = playingProcessor();
    command (*processor, "queueScene", queueData ("coro"));

    // Not yet performed: nothing to adopt.
    EXPECT_EQ ((juce::int64) command (*processor, "state")["epoch"], 0);

    // The audio thread performs switch 1.
    processor->engine.appliedQueueId = 1;
    const auto stale = command (*processor, "panic", {}, 0);
    EXPECT_TRUE ((bool) stale["stale"]);
    EXPECT_EQ ((juce::int64) stale["epoch"], 1);
    EXPECT_EQ (stale["project"]["currentSceneId"].toString(), "coro");
    EXPECT_FALSE (processor->engine.restartRequested.load());

    const auto& p = processor->edits.project();
    EXPECT_FALSE (p.pendingArmed);
    EXPECT_EQ (p.lanes[0].uid, 30);
    EXPECT_EQ (p.restartCounter, 0); // the audio thread plays on without a restart
    EXPECT_TRUE (processor->bridge.pendingDocument().isVoid());

    const auto state = command (*processor, "state");
    EXPECT_EQ ((juce::int64) state["epoch"], 1);
    EXPECT_EQ ((juce::int64) state["queueApplied"], 1);
    EXPECT_EQ ((int) state["project"]["lanes"][0]["id"], 30);

    // Adopted once only.
    processor->applyPendingWebProject();
    EXPECT_EQ (processor->bridge.epoch.load(), 1);
}

TEST (SceneQueue, SongSentWhileTheSwitchWaitsKeepsAllButTheRack)
{
    auto processor = playingProcessor();
    command (*processor, "queueScene", queueData ("coro"));

    // While armed the page adds a section (and selects it), changes the tempo and the song's name, and
    // edits its current lanes; the engine confirms each send.
    auto edited = songWithScenes();
    auto* song = edited.getDynamicObject();
    song->setProperty ("bpm", 97);
    song->setProperty ("songName", "Descarga");
    song->setProperty ("currentSceneId", "solo");
    song->setProperty ("native", parseJson ("{\"reverb\": 40}"));
    edited["lanes"][0].getDynamicObject()->setProperty ("volume", 12);
    auto solo = parseJson ("{\"id\": \"solo\", \"name\": \"Solo de congas\", \"stamp\": {\"stepCount\": 16, "
                           "\"lanes\": [" +
                           laneJson (40, "congalow") + "]}}");
    edited["scenes"].getArray()->add (solo);
    ASSERT_TRUE ((bool) command (*processor, "project", edited));

    processor->engine.appliedQueueId = 1;
    processor->applyPendingWebProject();
    ASSERT_EQ (processor->bridge.epoch.load(), 1);

    // The rack, its step count and the current section are the scene's; the rest is what the page sent.
    const auto adopted = command (*processor, "state")["project"];
    EXPECT_EQ (toJson (adopted["lanes"]), toJson (songWithScenes()["scenes"][1]["stamp"]["lanes"]));
    EXPECT_EQ ((int) adopted["stepCount"], 16);
    EXPECT_EQ (adopted["currentSceneId"].toString(), "coro");
    EXPECT_EQ (toJson (adopted["scenes"]), toJson (edited["scenes"]));
    EXPECT_EQ ((int) adopted["bpm"], 97);
    EXPECT_EQ (adopted["songName"].toString(), "Descarga");
    EXPECT_EQ ((int) adopted["native"]["reverb"], 40);

    const auto& p = processor->edits.project();
    EXPECT_EQ (p.lanes[0].uid, 30);
    EXPECT_EQ (p.bpm, 97.0);
}

TEST (SceneQueue, PendingDocumentThatFailsGoesToTheStatusText)
{
    auto processor = playingProcessor();
    command (*processor, "queueScene", queueData ("coro"));
    WebBridgeTestAccess::pendingWebProject (processor->bridge) = parseJson ("{\"stepCount\": 12}");
    processor->engine.appliedQueueId = 1;
    processor->applyPendingWebProject();
    EXPECT_EQ (processor->statusText(), utf8 (u8"Longitud inválida"));
    EXPECT_EQ (processor->bridge.epoch.load(), 0);
    EXPECT_FALSE (processor->edits.project().pendingArmed);
    EXPECT_TRUE (processor->bridge.pendingDocument().isVoid());
}

TEST (SceneQueue, SwitchPerformedDuringTheRequestIsAdoptedBeforeRearming)
{
    auto processor = playingProcessor();
    command (*processor, "queueScene", queueData ("coro"));

    // Switch 1 happens after the next request's entry found nothing to adopt.
    processor->engine.appliedQueueId = 1;
    const auto reply = processor->bridge.queueScene (queueData ("final"));
    EXPECT_TRUE ((bool) reply["queued"]);
    EXPECT_EQ (processor->bridge.epoch.load(), 1);

    const auto& p = processor->edits.project();
    EXPECT_EQ (p.lanes[0].uid, 30); // the scene that already sounds is the project now
    EXPECT_TRUE (p.pendingArmed);
    EXPECT_EQ (p.pendingQueueId, 2);
    const auto& pending = processor->bridge.pendingDocument();
    EXPECT_EQ (pending["currentSceneId"].toString(), "final");
    EXPECT_EQ ((int) pending["lanes"][0]["id"], 31);
}

TEST (SceneQueue, StoppedRecallInstallsAtOnceAndDisarms)
{
    auto processor = playingProcessor();
    command (*processor, "queueScene", queueData ("final"));
    processor->engine.audioPlaying = false;

    const auto revision = processor->edits.project().revision;
    const auto reply = command (*processor, "queueScene", queueData ("coro"), 0);
    EXPECT_EQ (memberNames (reply).joinIntoString (","), "project,epoch");
    EXPECT_EQ ((juce::int64) reply["epoch"], 1);
    EXPECT_EQ (reply["project"]["currentSceneId"].toString(), "coro");
    EXPECT_EQ ((int) reply["project"]["stepCount"], 16);
    EXPECT_EQ (toJson (reply["project"]), toJson (processor->bridge.getWebProject()));

    // The older switch is gone: it must not fire over the recalled scene at the next start.
    const auto& p = processor->edits.project();
    EXPECT_EQ (p.lanes[0].uid, 30);
    EXPECT_FALSE (p.pendingArmed);
    EXPECT_EQ (p.revision, revision + 1);
    EXPECT_EQ (p.restartCounter, 0);
    EXPECT_TRUE (processor->bridge.pendingDocument().isVoid());
    EXPECT_FALSE (processor->edits.acquirePublished().pendingArmed);
}

TEST (SceneQueue, StampWithoutStepCountHasTheSongsSteps)
{
    // The song's check reads such a stamp with the song's 32 steps; recalling it must read it the same way.
    auto song = songWithScenes (32);
    song["scenes"][2]["stamp"].getDynamicObject()->removeProperty ("stepCount");

    auto processor = makeStandaloneProcessor();
    ASSERT_TRUE ((bool) command (*processor, "project", song));
    processor->engine.audioPlaying = true;
    const auto queued = command (*processor, "queueScene", queueData ("final"));
    EXPECT_TRUE ((bool) queued["queued"]);
    EXPECT_EQ ((int) processor->bridge.pendingDocument()["stepCount"], 32);
    EXPECT_EQ (processor->edits.project().sceneSlots[0].lanes[0].uid, 31);

    processor->engine.audioPlaying = false;
    const auto recalled = command (*processor, "queueScene", queueData ("final"));
    EXPECT_EQ ((int) recalled["project"]["stepCount"], 32);
    EXPECT_EQ (processor->edits.project().lanes[1].uid, 32);
    EXPECT_EQ (processor->bridge.epoch.load(), 1);
}
