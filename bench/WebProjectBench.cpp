// What the page costs the engine: applying the whole song (sent 20 ms after every edit) and answering
// "state" (polled every 100 ms), for a typical song and for the largest document the engine accepts.
// The JSON text on either side of the page link is measured apart.

#include "engine/JsonText.h"
#include "webview/component/WebViewText.h"
#include "support/ProcessorFixture.h"

#include <benchmark/benchmark.h>

namespace
{
// Builds a juce::DynamicObject from name and value pairs in the order given; the returned var
// takes the new object, so the pointer is never deleted here. A repeated name keeps its last
// value, because setProperty replaces an existing property.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    for (const auto& m : members)
        o->setProperty (m.first, m.second);
    return o;
}

/** A lane as the page writes it, every member present. */
juce::var pageLane (int id, int instrument)
{
    // One event per step, 32 in all: a lane with id 1 is on at steps 2, 5, 8…, its velocity rises
    // from 60 to 91, every fifth step is offset by 12.5, and articulation cycles through 0 to 3.
    juce::Array<juce::var> events;
    for (int s = 0; s < 32; ++s)
        events.add (
            object ({{"on", (s + id) % 3 == 0}, {"vel", 60 + s}, {"offset", s % 5 == 0 ? 12.5 : 0.0}, {"art", s % 4}}));

    // The modulo wraps an instrument index past the table's end back to its start, since stamped
    // scenes pass i + s, which grows with the scene number.
    const auto& info = tembrel::instrumentTable[instrument % tembrel::numInstruments];
    // Only id, inst and midiNote change from lane to lane; every other member is the same, so the
    // document's size depends only on its lane and scene counts.
    return object ({{"id", id},
                    {"inst", info.id},
                    {"genre", juce::String::fromUTF8 (u8"Salsa · Son 3-2")},
                    {"volume", 80},
                    {"pan", -20},
                    {"mute", false},
                    {"solo", false},
                    {"route", "both"},
                    {"midiOut", "host"},
                    {"midiChannel", 10},
                    {"midiNote", info.defaultNote},
                    {"artNoteMap", false},
                    {"gate", 95},
                    {"audioBus", "perc"},
                    {"eq", object ({{"enabled", true}, {"low", 2}, {"mid", -1.5}, {"midFreq", 1200}, {"high", 3}})},
                    {"comp", object ({{"enabled", true},
                                      {"threshold", -20},
                                      {"ratio", 3},
                                      {"attack", 10},
                                      {"release", 120},
                                      {"makeup", 1.5}})},
                    {"sendRev", 55},
                    {"sendDelay", 35},
                    {"events", std::move (events)}});
}

// Builds a song with laneCount lanes and stampedScenes scenes that each carry their own copy of
// the lanes. With typical {20, 6} that is 20 + 20×6 = 140 lanes of 32 events; with largest {80,
// 50} it is 80 + 80×50 = 4,080 lanes and 130,560 event objects.
juce::var pageSong (int laneCount, int stampedScenes)
{
    juce::Array<juce::var> lanes;
    for (int i = 0; i < laneCount; ++i)
        lanes.add (pageLane (i + 1, i));

    juce::Array<juce::var> scenes;
    // std::max keeps at least one scene, so "personal0", named as the current scene below, exists
    // even when stampedScenes is 0; that scene's stamp stays a void var.
    for (int s = 0; s < std::max (stampedScenes, 1); ++s)
    {
        juce::var stamp;
        if (s < stampedScenes)
        {
            juce::Array<juce::var> stampLanes;
            for (int i = 0; i < laneCount; ++i)
                stampLanes.add (pageLane (i + 1, i + s));
            stamp = object ({{"stepCount", 32}, {"lanes", std::move (stampLanes)}});
        }
        scenes.add (object ({{"id", "personal" + juce::String (s)}, {"name", "Escena"}, {"stamp", stamp}}));
    }

    // The song wraps the lanes and scenes in fixed top-level settings. Only "lanes" and "scenes"
    // change size between the typical and the largest song.
    return object (
        {{"app", "Cadro Tembrel Lab"},
         {"version", "0.5.0"},
         {"language", "es"},
         {"theme", "circo"},
         {"editor", object ({{"magnetMode", true}})},
         {"mastering", object ({{"profile", "spotify"}, {"trim", 0}, {"customTarget", -14}})},
         {"songName", juce::String::fromUTF8 (u8"Mi canción")},
         {"bpm", 98},
         {"stepCount", 32},
         {"lanes", std::move (lanes)},
         {"scenes", std::move (scenes)},
         {"currentSceneId", "personal0"},
         {"mode", object ({{"midiOnly", false}, {"liteMode", false}})},
         {"live", object ({{"sceneQuant", "bar"}})},
         {"native", object ({{"hostSync", false}, {"dry", false}, {"reverb", 15}, {"delay", 0}, {"depth", 20}})}});
}

// Lane count and stamped-scene count, passed to pageSong.
struct Song
{
    int lanes, scenes;
};
constexpr Song typical{20, 6};
constexpr Song largest{80, 50};

void applySong (benchmark::State& state, Song song)
{
    // One processor is reused across iterations, so every iteration after the first applies the
    // same document over the song already loaded.
    auto processor = tembrel::test::makeStandaloneProcessor();
    const auto document = pageSong (song.lanes, song.scenes);
    juce::String error;
    for (auto _ : state)
        if (!processor->applyWebProject (document, error, true))
            state.SkipWithError (error.toRawUTF8());
    // Measured after the timing loop: the document's size as compact JSON, which is the form the
    // page sends.
    state.counters["text_bytes"] = (double) juce::JSON::toString (document, true).getNumBytesAsUTF8();
}

// The page's own road: the "project" verb keeps the document it is handed, and drops the previous one.
void projectVerb (benchmark::State& state, Song song)
{
    auto processor = tembrel::test::makeStandaloneProcessor();
    const auto document = pageSong (song.lanes, song.scenes);
    for (auto _ : state)
    {
        state.PauseTiming();
        // Cloning is paused so only the verb is timed. The deep copy gives the verb a document
        // that shares nothing with `document`, so the copy it keeps cannot change the source used
        // by later iterations.
        auto sent = document.clone(); // each edit sends a new document
        state.ResumeTiming();
        // The verb's return value is discarded; a failed project is not reported as an error here.
        processor->nativeCommand ("project", sent, -1);
    }
}

void stateReply (benchmark::State& state, Song song)
{
    auto processor = tembrel::test::makeStandaloneProcessor();
    juce::String error;
    // The song is applied once, outside the loop, and its error is not checked; each iteration
    // then times only the "state" verb, called with empty data.
    processor->applyWebProject (pageSong (song.lanes, song.scenes), error, true);
    for (auto _ : state)
        benchmark::DoNotOptimize (processor->nativeCommand ("state", {}, -1));
}

// The text of a "project" request, read with juce::JSON or with the bridge's own reader.
void parseSongText (benchmark::State& state, Song song, bool juceReader)
{
    // The text is written once, in compact form, before the loop. value is reused, so each parse
    // overwrites the previous result, and parse failures are not checked.
    const auto text = juce::JSON::toString (pageSong (song.lanes, song.scenes), true);
    juce::var value;
    juce::String error;
    for (auto _ : state)
    {
        if (juceReader)
            juce::JSON::parse (text, value);
        else
            tembrel::parseJsonText (text, value, error);
        benchmark::DoNotOptimize (value);
    }
}

// The text of a "state" reply, written with juce::JSON or with the bridge's own writer.
void writeStateText (benchmark::State& state, Song song, bool juceWriter)
{
    auto processor = tembrel::test::makeStandaloneProcessor();
    juce::String error;
    processor->applyWebProject (pageSong (song.lanes, song.scenes), error, true);
    // The reply is produced once; the loop times only turning that same var into text.
    const auto reply = processor->nativeCommand ("state", {}, -1);
    for (auto _ : state)
        benchmark::DoNotOptimize (juceWriter ? juce::JSON::toString (reply, true) : tembrel::toJsonText (reply));
}

// The script that carries a "state" reply to the page ("tembrelReply" with the reply's JSON as a string literal),
// next to juce::JSON writing the same reply above.
void writeStateEventText (benchmark::State& state, Song song)
{
    auto processor = tembrel::test::makeStandaloneProcessor();
    juce::String error;
    processor->applyWebProject (pageSong (song.lanes, song.scenes), error, true);
    // The event mirrors the page-link reply shape of id, ok and value; the var made from it below
    // takes the object.
    auto* reply = new juce::DynamicObject();
    reply->setProperty ("id", 12345);
    reply->setProperty ("ok", true);
    reply->setProperty ("value", processor->nativeCommand ("state", {}, -1));
    const juce::var event (reply);
    for (auto _ : state)
        benchmark::DoNotOptimize (tembrel::web::emitEventScript ("tembrelReply", event));
    // A single extra call outside the timing loop records the length of the script text.
    state.counters["text_bytes"] = (double) tembrel::web::emitEventScript ("tembrelReply", event).size();
}

// These wrappers bind a Song and a reader or writer choice, so each one can be registered as a
// plain benchmark function.
void BM_ApplyTypicalSong (benchmark::State& s) { applySong (s, typical); }
void BM_ApplyLargestSong (benchmark::State& s) { applySong (s, largest); }
void BM_ProjectVerbTypicalSong (benchmark::State& s) { projectVerb (s, typical); }
void BM_ProjectVerbLargestSong (benchmark::State& s) { projectVerb (s, largest); }
void BM_StateReplyTypicalSong (benchmark::State& s) { stateReply (s, typical); }
void BM_StateReplyLargestSong (benchmark::State& s) { stateReply (s, largest); }
void BM_ParseTextTypicalSong (benchmark::State& s) { parseSongText (s, typical, false); }
void BM_ParseTextLargestSong (benchmark::State& s) { parseSongText (s, largest, false); }
void BM_JuceParseTextTypicalSong (benchmark::State& s) { parseSongText (s, typical, true); }
void BM_JuceParseTextLargestSong (benchmark::State& s) { parseSongText (s, largest, true); }
void BM_WriteStateTextTypicalSong (benchmark::State& s) { writeStateText (s, typical, false); }
void BM_WriteStateTextLargestSong (benchmark::State& s) { writeStateText (s, largest, false); }
void BM_JuceWriteStateTextTypicalSong (benchmark::State& s) { writeStateText (s, typical, true); }
void BM_JuceWriteStateTextLargestSong (benchmark::State& s) { writeStateText (s, largest, true); }
void BM_PageEventTextTypicalSong (benchmark::State& s) { writeStateEventText (s, typical); }
void BM_PageEventTextLargestSong (benchmark::State& s) { writeStateEventText (s, largest); }
} // namespace

// All of these report in milliseconds and keep the library's default CPU-time measure.
BENCHMARK (BM_ApplyTypicalSong)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ApplyLargestSong)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProjectVerbTypicalSong)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProjectVerbLargestSong)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateReplyTypicalSong)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateReplyLargestSong)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ParseTextTypicalSong)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ParseTextLargestSong)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceParseTextTypicalSong)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceParseTextLargestSong)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WriteStateTextTypicalSong)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WriteStateTextLargestSong)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceWriteStateTextTypicalSong)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceWriteStateTextLargestSong)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PageEventTextTypicalSong)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PageEventTextLargestSong)->Unit (benchmark::kMillisecond);
