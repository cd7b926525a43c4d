/*
 * Feeds page documents through applyWebProject on standalone and hosted processors and checks what
 * gets installed. Refusal cases check that the message names the first fault met and that nothing
 * changes. Accepted cases probe where validation is lenient. Table-driven cases trace how lane,
 * song and listening members land in native fields after clamping, truncation and defaults. Later
 * tests cover the revision and restart counters, the keepQueue flag that decides whether an armed
 * scene switch survives, all-or-nothing failure, and publication of the installed project.
 */
#include "WebDocumentFixtures.h"

#include <cmath>

using namespace tembrel::test;

namespace
{
// Builds a whole top-level "scenes" member, name included, ready to pass as documentJson's extra
// text. An empty list gives an empty array, which the refusal table expects to fail.
juce::String scenesJson (const juce::StringArray& scenes)
{
    return "\"scenes\": [" + scenes.joinIntoString (", ") + "]";
}

// One scene object with the fixed name "S". The stamp is spliced in as raw JSON text, so the
// default "null" writes a JSON null, and callers pass a whole stamp object as text.
juce::String sceneJson (const juce::String& id, const juce::String& stamp = "null")
{
    return "{\"id\": \"" + id + "\", \"name\": \"S\", \"stamp\": " + stamp + "}";
}
} // namespace

TEST (ApplyWebProject, RefusalsNameTheFirstFaultMet)
{
    const auto kick = laneJson (1, "kick");
    const auto stamp16 = "{\"stepCount\": 16, \"lanes\": [" + laneJson (5, "clave") + "]}";
    // 81 lanes, one more than the 80-lane limit named in the expected refusal.
    juce::StringArray many;
    for (int i = 0; i < 81; ++i)
        many.add (laneJson (i + 1, "kick"));
    // 51 scenes with distinct ids, one over the 50-scene ceiling.
    juce::StringArray fiftyOne;
    for (int i = 0; i < 51; ++i)
        fiftyOne.add (sceneJson ("s" + juce::String (i)));

    struct Case
    {
        juce::String json;
        const char* error;
    };
    // Each document carries one fault unless noted. Where two are present, as in the stepCount 24
    // plus unknown theme case, the expected text shows which check runs first: length before
    // theme. Texts are compared exactly, so changing a message or the order of checks means
    // updating this table.
    const Case cases[] = {
        {"\"text\"", u8"Proyecto web inválido"},
        {"[]", u8"El proyecto no contiene una lista de ruedas"}, // an array passes as an object, then has no lanes
        {documentJson ({kick}, "\"stepCount\": 24"), u8"Longitud inválida"},
        {documentJson ({kick}, "\"stepCount\": 24, \"theme\": \"x\""), u8"Longitud inválida"},
        {documentJson ({kick}, "\"theme\": \"Circo\""), u8"Tema no reconocido"},
        {"{\"stepCount\": 16}", u8"El proyecto no contiene una lista de ruedas"},
        {"{\"stepCount\": 16, \"lanes\": \"nope\"}", u8"El proyecto no contiene una lista de ruedas"},
        {"{\"stepCount\": 16, \"lanes\": {\"0\": {}}}", u8"El proyecto no contiene una lista de ruedas"},
        {documentJson (many), u8"El rack admite hasta 80 ruedas"},
        {documentJson ({"5"}), u8"Rueda inválida"},
        {documentJson ({laneJson (1, "kick", 16, "\"genre\": null")}), u8"Nombre de estilo inválido"},
        {documentJson ({laneJson (1, "kick", 16, "\"genre\": 3")}), u8"Nombre de estilo inválido"},
        {documentJson ({laneJson (1, "kick", 16, "\"genre\": \"a<b\"")}), u8"Nombre de estilo inválido"},
        {documentJson ({"{\"id\": 1, \"inst\": \"kick\", \"events\": []}"}), u8"Nombre de estilo inválido"},
        {documentJson ({laneJson (1, "kick", 16, "\"id\": 3.5")}), u8"Identificador de rueda inválido"},
        {documentJson ({laneJson (1, "kick", 16, "\"id\": 0")}), u8"Identificador de rueda inválido"},
        {documentJson ({laneJson (1, "kick", 16, "\"id\": 2147483648")}), u8"Identificador de rueda inválido"},
        {documentJson ({laneJson (1, "kick", 16, "\"id\": \"3\"")}), u8"Identificador de rueda inválido"},
        {documentJson ({laneJson (1, "kick", 16, "\"id\": true")}), u8"Identificador de rueda inválido"},
        {documentJson ({laneJson (7, "kick"), laneJson (7, "snare")}), u8"Identificador de rueda inválido o duplicado"},
        {documentJson ({laneJson (1, "Snare")}), u8"Instrumento no reconocido: Snare"},
        {documentJson ({laneJson (1, "kick", 16)}, {}, 32), u8"Cada rueda debe contener 16 o 32 pasos válidos"},
        {documentJson ({laneJson (1, "kick", 16, "\"route\": \"Both\"")}), u8"Ruta de salida no reconocida"},
        {documentJson ({laneJson (1, "kick", 16, "\"events\": [" + juce::String::repeatedString ("{}, ", 15) + "5]")}),
         u8"Golpe inválido"},
        {documentJson ({kick}, scenesJson ({})), u8"Se requieren entre 1 y 50 escenas"},
        {documentJson ({kick}, scenesJson (fiftyOne)), u8"Se requieren entre 1 y 50 escenas"},
        {documentJson ({kick}, scenesJson ({sceneJson ("coro"), sceneJson ("coro")})),
         u8"Identificador de escena inválido"},
        {documentJson ({kick}, scenesJson ({sceneJson (juce::String::repeatedString ("a", 37))})),
         u8"Identificador de escena inválido"},
        {documentJson ({kick}, scenesJson ({sceneJson ("a b")})), u8"Identificador de escena inválido"},
        {documentJson ({kick}, scenesJson ({sceneJson ("")})), u8"Identificador de escena inválido"},
        {documentJson ({kick}, scenesJson ({sceneJson ("a", "{\"lanes\": []}")})),
         u8"No se puede guardar una escena vacía"},
        {documentJson ({kick}, scenesJson ({sceneJson ("a", "{\"stepCount\": 24, \"lanes\": [" + kick + "]}")})),
         u8"Longitud de escena inválida"},
        {documentJson ({kick}, scenesJson ({sceneJson ("a", "{\"lanes\": [" + laneJson (1, "bell") + "]}")})),
         u8"Instrumento no reconocido: bell"},
        // A stamp without a step count takes the document's: 16-step lanes in a 32-step song fail.
        {documentJson ({laneJson (1, "kick", 32)}, scenesJson ({sceneJson ("a", "{\"lanes\": [" + kick + "]}")}), 32),
         u8"Cada rueda debe contener 16 o 32 pasos válidos"},
    };

    // One processor serves every case. That only works because each refusal must leave it
    // untouched, which is checked after the loop.
    auto processor = makeStandaloneProcessor();
    const auto revision = processor->edits.project().revision;
    for (const auto& c : cases)
    {
        // A bare text is no JSON document for JUCE's parser; build that one value directly.
        const auto document = c.json.startsWith ("\"") ? juce::JSON::fromString (c.json) : parseJson (c.json);
        // applyError also asserts that the returned flag agrees with whether an error text was
        // set.
        EXPECT_EQ (applyError (*processor, document), utf8 (c.error)) << c.json.substring (0, 160);
    }

    // None of them changed anything.
    EXPECT_EQ (processor->edits.project().revision, revision);
    // A fresh processor holds no stored page document, and a refused document must not become one.
    EXPECT_TRUE (processor->bridge.storedDocument().isVoid());
}

TEST (ApplyWebProject, AcceptedEdgeCases)
{
    const auto kick = laneJson (1, "kick");
    // Each of these must apply without error, marking where validation is lenient: an empty lane
    // list, gaps in ids, a non-array scenes member that skips scene checks, and scenes with null
    // or absent stamps. An array also passes where an event belongs, while a bare number is
    // refused as "Golpe inválido". An unknown audioBus text passes too, while an unknown route is
    // refused.
    const juce::String accepted[] = {
        documentJson ({}),                                                         // no wheel at all
        documentJson ({laneJson (3, "kick"), laneJson (90, "timbaleow")}),         // ids need not be consecutive
        documentJson ({kick}, "\"scenes\": 5"),                                    // not an array: no scene checks
        documentJson ({kick}, scenesJson ({sceneJson ("a"), sceneJson ("b-_9")})), // null stamps need no lanes
        documentJson ({kick}, scenesJson ({"{\"id\": \"a\", \"name\": \"X\"}", "{\"id\": \"b\", \"name\": \"X\"}"})),
        documentJson (
            {laneJson (1, "kick", 16, "\"events\": [[], " + juce::String::repeatedString ("{}, ", 14) + "{}]")}),
        documentJson ({laneJson (1, "kick", 16, "\"audioBus\": \"weird\"")}),
    };
    // The cases share one processor, and only success is checked here, not the installed fields.
    auto processor = makeStandaloneProcessor();
    for (const auto& json : accepted)
        EXPECT_EQ (applyError (*processor, parseJson (json)), "") << json.substring (0, 160);
}

TEST (ApplyWebProject, LaneMembersBecomeNativeFields)
{
    struct Case
    {
        juce::String lane; // members added to a 16-step "congalow" lane with id 4
        // Receives the installed lane built from this case and asserts the fields that case is
        // about.
        std::function<void (const tembrel::Lane&)> check;
    };
    const Case cases[] = {
        {{},
         [] (const tembrel::Lane& l)
         {
             // The page's defaults for members left out.
             EXPECT_EQ (l.uid, 4);
             // These values are the page defaults a lane falls back to when a member is absent, so
             // a change to any default must be matched here.
             EXPECT_TRUE (l.enabled);
             EXPECT_EQ (l.instrument, 1);
             EXPECT_EQ (l.length, 16);
             EXPECT_FLOAT_EQ (l.gain, 0.8f);
             EXPECT_TRUE (l.routeInternal);
             EXPECT_FALSE (l.routeMidi);
             EXPECT_EQ (l.channel, 10);
             // midiNote 64 and audioBus 2 differ from the kick lane checked below, which gets bus
             // 1, so these defaults depend on the instrument.
             EXPECT_EQ (l.midiNote, 64);
             EXPECT_FALSE (l.artNoteMap);
             EXPECT_FLOAT_EQ (l.gate, 95.0f);
             EXPECT_EQ (l.audioBus, 2);
             EXPECT_FLOAT_EQ (l.threshold, -20.0f);
             EXPECT_FLOAT_EQ (l.ratio, 3.0f);
             EXPECT_FLOAT_EQ (l.reverb, 0.55f);
             EXPECT_FLOAT_EQ (l.delay, 0.35f);
             EXPECT_EQ (l.laneSample, nullptr);
             EXPECT_FALSE (l.steps[16].on); // beyond the step count: native defaults
             EXPECT_EQ (l.steps[16].velocity, 90);
         }},
        {"\"volume\": 50, \"pan\": -100, \"mute\": true, \"solo\": 1",
         [] (const tembrel::Lane& l)
         {
             // volume is a percentage, so 50 gives gain 0.5, and pan -100 gives -1.0. solo sent as
             // the number 1 still reads as on.
             EXPECT_FLOAT_EQ (l.gain, 0.5f);
             EXPECT_FLOAT_EQ (l.pan, -1.0f);
             EXPECT_TRUE (l.mute);
             EXPECT_TRUE (l.solo);
         }},
        {"\"route\": \"midi\"", [] (const tembrel::Lane& l) { EXPECT_TRUE (!l.routeInternal && l.routeMidi); }},
        {"\"route\": \"both\"", [] (const tembrel::Lane& l) { EXPECT_TRUE (l.routeInternal && l.routeMidi); }},
        {"\"audioBus\": \"master\"", [] (const tembrel::Lane& l) { EXPECT_EQ (l.audioBus, 0); }},
        {"\"audioBus\": \"drums\"", [] (const tembrel::Lane& l) { EXPECT_EQ (l.audioBus, 1); }},
        {"\"eq\": {\"enabled\": false, \"low\": 12}, \"comp\": {\"enabled\": false}",
         [] (const tembrel::Lane& l)
         {
             // With eq and comp disabled, the sent low of 12 is not used. The installed fields
             // hold flat values instead: low 0, mid 800 Hz, ratio 1, threshold -12.
             EXPECT_EQ (l.low, 0.0f);
             EXPECT_EQ (l.midHz, 800.0f);
             EXPECT_EQ (l.ratio, 1.0f);
             EXPECT_EQ (l.threshold, -12.0f);
         }},
        {"\"eq\": {\"low\": 4, \"midFreq\": 50}, \"comp\": {\"ratio\": 20, \"attack\": null}",
         [] (const tembrel::Lane& l)
         {
             EXPECT_EQ (l.low, 4.0f);
             EXPECT_EQ (l.midHz, 200.0f); // clamped with the project
             // A ratio of 20 is held at the upper limit of 12.
             EXPECT_EQ (l.ratio, 12.0f);
             EXPECT_EQ (l.attack, 1.0f); // null reads as 0, clamped to 1
         }},
        {"\"midiChannel\": 11.9, \"midiNote\": 200, \"gate\": 700, \"artNoteMap\": true",
         [] (const tembrel::Lane& l)
         {
             // 11.9 truncates toward zero to channel 11. Note 200 is held at 127 and gate 700 at
             // 600.
             EXPECT_EQ (l.channel, 11);
             EXPECT_EQ (l.midiNote, 127);
             EXPECT_EQ (l.gate, 600.0f);
             EXPECT_TRUE (l.artNoteMap);
         }},
        // Huge numbers saturate instead of overflowing the integer or float casts.
        {"\"nativeLength\": 1e300, \"midiChannel\": -1e300, \"volume\": 1e300, \"pan\": -1e300",
         [] (const tembrel::Lane& l)
         {
             // 1e300 saturates rather than overflowing. Length is held at 32, channel at 1, gain
             // at 2.0 (volume 200) and pan at -1.
             EXPECT_EQ (l.length, 32);
             EXPECT_EQ (l.channel, 1);
             EXPECT_EQ (l.gain, 2.0f);
             EXPECT_EQ (l.pan, -1.0f);
         }},
        {"\"nativeLength\": 1e999, \"volume\": 1e999",
         [] (const tembrel::Lane& l)
         {
             EXPECT_EQ (l.length, 16); // not finite: the default
             EXPECT_FLOAT_EQ (l.gain, 0.8f);
         }},
        {"\"events\": [{\"on\": true, \"vel\": 1e12, \"offset\": 1e300, \"art\": 7}, "
         "{\"on\": \"yes\", \"vel\": -1e12, \"offset\": -150.5, \"art\": -1e300}, "
         "{\"on\": 1, \"vel\": \"64abc\", \"art\": 2.9}, {\"on\": null, \"vel\": null}, "
         "{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}]",
         [] (const tembrel::Lane& l)
         {
             // Step 0: velocity 1e12 is held at 127, offset 1e300 at 100, and art 7 at 3.
             EXPECT_TRUE (l.steps[0].on);
             EXPECT_EQ (l.steps[0].velocity, 127);
             EXPECT_EQ (l.steps[0].offset, 100.0f);
             EXPECT_EQ (l.steps[0].art, 3);
             // Step 1: the text "yes" counts as on. Velocity -1e12 rises to 1, offset -150.5 to
             // -100, and art -1e300 to 0.
             EXPECT_TRUE (l.steps[1].on);
             EXPECT_EQ (l.steps[1].velocity, 1);
             EXPECT_EQ (l.steps[1].offset, -100.0f);
             EXPECT_EQ (l.steps[1].art, 0);
             // Step 2: the number 1 counts as on, velocity "64abc" reads its leading 64, and art
             // 2.9 truncates to 2.
             EXPECT_TRUE (l.steps[2].on);
             EXPECT_EQ (l.steps[2].velocity, 64);
             EXPECT_EQ (l.steps[2].art, 2);
             EXPECT_FALSE (l.steps[3].on);
             EXPECT_EQ (l.steps[3].velocity, 1); // null reads as 0
             // Step 4 is an empty object, so its velocity takes the default of 90.
             EXPECT_EQ (l.steps[4].velocity, 90);
         }},
    };

    auto processor = makeStandaloneProcessor();
    for (const auto& c : cases)
    {
        // The case lane goes first so it lands in slot 0, with a plain kick lane after it in slot
        // 1.
        const auto json = documentJson ({laneJson (4, "congalow", 16, c.lane), laneJson (9, "kick")});
        // ASSERT stops the case on a refusal, since the checks below would otherwise read a
        // project that was never installed.
        ASSERT_EQ (applyError (*processor, parseJson (json)), "") << c.lane;
        SCOPED_TRACE (c.lane);
        const auto& project = processor->edits.project();
        c.check (project.lanes[0]);
        EXPECT_EQ (project.lanes[1].uid, 9);
        EXPECT_EQ (project.lanes[1].audioBus, 1); // a kit piece defaults to the drums bus
        // Slots past the page's lane list are left disabled.
        EXPECT_FALSE (project.lanes[2].enabled);
    }
}

TEST (ApplyWebProject, SongSettingsAndListeningLevels)
{
    struct Case
    {
        juce::String extra;
        double bpm;
        // Expected project levels, plus the engine's trim as a linear gain factor.
        float reverb, delay, dry, trim;
        bool hostSync;
    };
    // Each case is the same one-lane document plus extra. Members left out fall back to defaults
    // rather than carrying over from the case before. For example, the delay 80 case follows the
    // depth 50 case and still expects the default reverb level.
    const Case cases[] = {
        {{}, 108.0, 0.0585f, 0.0f, 1.0f, 1.0f, false},
        {"\"bpm\": null", 30.0, 0.0585f, 0.0f, 1.0f, 1.0f, false},
        {"\"bpm\": 400, \"native\": {\"reverb\": 15, \"delay\": 0, \"depth\": 20, \"hostSync\": true}", 300.0, 0.07776f,
         0.0f, 0.954f, 1.0f, true},
        {"\"bpm\": 95.5, \"native\": {\"reverb\": 15, \"depth\": 50}", 95.5, 0.111375f, 0.0f, 0.885f, 1.0f, false},
        {"\"native\": {\"delay\": 80}", 108.0, 0.0585f, 0.18f, 1.0f, 1.0f, false},
        {"\"native\": {\"delay\": 50}", 108.0, 0.0585f, 0.12f, 1.0f, 1.0f, false},
        {"\"native\": {\"delay\": -10}", 108.0, 0.0585f, 0.0f, 1.0f, 1.0f, false},
        {"\"native\": {\"dry\": true, \"reverb\": 100}", 108.0, 0.0f, 0.0f, 1.0f, 1.0f, false},
        {"\"mode\": {\"liteMode\": true}, \"native\": {\"reverb\": 100, \"delay\": 50}", 108.0, 0.0f, 0.0f, 1.0f, 1.0f,
         false},
        {"\"mastering\": {\"trim\": 20}", 108.0, 0.0585f, 0.0f, 1.0f, (float) std::pow (10.0, 0.6), false},
        {"\"mastering\": {\"trim\": -30}", 108.0, 0.0585f, 0.0f, 1.0f, (float) std::pow (10.0, -1.2), false},
        {"\"mastering\": {\"trim\": -6}", 108.0, 0.0585f, 0.0f, 1.0f, (float) std::pow (10.0, -0.3), false},
    };

    auto processor = makeStandaloneProcessor();
    for (const auto& c : cases)
    {
        ASSERT_EQ (applyError (*processor, parseJson (documentJson ({laneJson (1, "kick")}, c.extra))), "");
        SCOPED_TRACE (c.extra);
        const auto& p = processor->edits.project();
        // bpm null reads as 0 and is raised to 30. 400 is held at 300, and 95.5 passes unrounded.
        EXPECT_DOUBLE_EQ (p.bpm, c.bpm);
        // native.dry true or mode.liteMode true zeroes reverb and delay, even when they are sent
        // at 100 and 50. A depth above zero raises the reverb level and lowers dry. A negative
        // delay gives 0.
        EXPECT_FLOAT_EQ (p.reverbLevel, c.reverb);
        EXPECT_FLOAT_EQ (p.delayLevel, c.delay);
        EXPECT_FLOAT_EQ (p.dryLevel, c.dry);
        // mastering.trim is in decibels and held between -24 and 12. The expected gains are
        // 10^(12/20) for 20, 10^(-24/20) for -30, and 10^(-6/20) for -6.
        EXPECT_FLOAT_EQ (processor->engine.trimGain.load(), c.trim);
        // A standalone processor keeps hostSync off unless native.hostSync is true.
        EXPECT_EQ (p.hostSync, c.hostSync);
    }

    // Theme, magnet and host sync outside the standalone wrapper.
    auto hosted = makeHostedProcessor();
    ASSERT_EQ (applyError (*hosted,
                           parseJson (documentJson ({}, "\"theme\": \"candy\", \"editor\": {\"magnetMode\": false}"))),
               "");
    const auto& p = hosted->edits.project();
    // The theme name "candy" installs as 3, magnetMode false turns snap off, and hostSync is on
    // although this document has no native member.
    EXPECT_EQ (p.theme, 3);
    EXPECT_FALSE (p.snap);
    EXPECT_TRUE (p.hostSync);
}

TEST (ApplyWebProject, MidiOnlyModeTurnsEveryLaneToMidi)
{
    auto processor = makeStandaloneProcessor();
    // The second lane asks for route "both" and still ends up MIDI only, so the mode overrides
    // each lane's own route.
    const auto json = documentJson ({laneJson (1, "kick"), laneJson (2, "snare", 16, "\"route\": \"both\"")},
                                    "\"mode\": {\"midiOnly\": true}");
    ASSERT_EQ (applyError (*processor, parseJson (json)), "");
    const auto& p = processor->edits.project();
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (!p.lanes[i].routeInternal && p.lanes[i].routeMidi) << i;
    // Slot 2 has no page lane and stays disabled.
    EXPECT_FALSE (p.lanes[2].enabled);
    EXPECT_TRUE (p.lanes[2].routeInternal); // lanes beyond the array stay untouched
}

TEST (ApplyWebProject, CountersQueueAndAllOrNothing)
{
    auto processor = makeStandaloneProcessor();
    auto& p = processor->edits.project();
    // One valid document reused throughout. Its trim of -6 dB is what the failed apply at the end
    // must leave in place.
    const auto good = parseJson (documentJson ({laneJson (1, "kick")}, "\"mastering\": {\"trim\": -6}"));
    const auto revision = p.revision;

    ASSERT_EQ (applyError (*processor, good), "");
    ASSERT_EQ (applyError (*processor, good), "");
    // Every successful apply adds one to the revision, even when the document is identical.
    EXPECT_EQ (p.revision, revision + 2);
    // With keepQueue true, the default in applyError, the restart counter stays 0. Passing false
    // raises it by one.
    EXPECT_EQ (p.restartCounter, 0);
    ASSERT_EQ (applyError (*processor, good, false), "");
    EXPECT_EQ (p.restartCounter, 1);

    // An armed switch survives page edits, and a load clears it.
    p.pendingArmed = true;
    p.pendingPpq = 12.0;
    p.pendingQueueId = 3;
    p.sceneSlots[0].used = true;
    p.sceneSlots[0].lanes[5].enabled = true;
    // keepQueue true leaves the pending switch and the scene slots as they were.
    ASSERT_EQ (applyError (*processor, good), "");
    EXPECT_TRUE (p.pendingArmed);
    EXPECT_EQ (p.pendingPpq, 12.0);
    EXPECT_EQ (p.pendingQueueId, 3);
    EXPECT_TRUE (p.sceneSlots[0].lanes[5].enabled);
    // keepQueue false clears the armed switch and marks slot 0 unused.
    ASSERT_EQ (applyError (*processor, good, false), "");
    EXPECT_FALSE (p.pendingArmed);
    EXPECT_FALSE (p.sceneSlots[0].used);

    // A document that fails at its last scene changes nothing.
    const auto before = toJson (processor->bridge.storedDocument());
    const auto beforeRevision = p.revision;
    // Everything in this document is valid until the second scene's stamp, whose lane names the
    // unknown instrument "x". Its new trim, bpm and lanes would each show up in the checks below
    // if any were installed before that check ran.
    const auto bad = parseJson (
        documentJson ({laneJson (1, "snare"), laneJson (2, "tom")},
                      "\"mastering\": {\"trim\": 6}, \"bpm\": 200, " +
                          scenesJson ({sceneJson ("a"), sceneJson ("b", "{\"lanes\": [" + laneJson (1, "x") + "]}")})));
    EXPECT_EQ (applyError (*processor, bad), utf8 (u8"Instrumento no reconocido: x"));
    EXPECT_EQ (toJson (processor->bridge.storedDocument()), before);
    EXPECT_EQ (p.revision, beforeRevision);
    EXPECT_EQ (p.bpm, 108.0);
    // Slot 0 still holds the kick lane from good, not the snare from the refused document.
    EXPECT_EQ (p.lanes[0].instrument, 3);
    // Trim is still -6 dB from good rather than the 6 dB that was sent.
    EXPECT_FLOAT_EQ (processor->engine.trimGain.load(), (float) std::pow (10.0, -0.3));
}

TEST (ApplyWebProject, PublishesTheInstalledProject)
{
    auto processor = makeStandaloneProcessor();
    ASSERT_EQ (applyError (*processor, parseJson (documentJson ({laneJson (7, "clave")}, "\"bpm\": 140"))), "");
    // The published copy must match the project at the same revision, so an apply both installs
    // and publishes.
    const auto& published = processor->edits.acquirePublished();
    EXPECT_EQ (published.bpm, 140.0);
    EXPECT_EQ (published.lanes[0].uid, 7);
    EXPECT_EQ (published.revision, processor->edits.project().revision);
}
