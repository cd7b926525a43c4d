#include "WebDocumentFixtures.h"

using namespace tembrel::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480; // 0.02 beat at 120 BPM, which no sum of blocks holds exactly
constexpr int64_t samplesPerBeat = 24000;

struct NoteOn
{
    int64_t sample;
    int note;
};

/** A processor playing on its own transport, rendered block by block as a device would. */
struct Playback
{
    std::unique_ptr<TembrelProcessor> processor = makeStandaloneProcessor();
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer midi;
    int64_t clock = 0;
    std::vector<NoteOn> notes;

    Playback()
    {
        processor->prepareToPlay (rate, blockSize);
        EXPECT_TRUE ((bool) command (*processor, "project", song()));
        command (*processor, "transport", parseJson ("{\"playing\": true}"));
    }

    /** Kick (id 1) on every beat; scenes "a" (clave, id 7, on its first step), "b" (cowbell, id 8). */
    static juce::var song()
    {
        const auto beats = eventsJson (16, {0, 4, 8, 12});
        const auto kick =
            "{\"id\": 1, \"inst\": \"kick\", \"genre\": \"Pop\", \"route\": \"both\", \"events\": " + beats + "}";
        auto stampLane = [] (int id, const char* inst)
        {
            return "{\"stepCount\": 16, \"lanes\": [{\"id\": " + juce::String (id) + ", \"inst\": \"" + inst +
                   "\", \"genre\": \"Pop\", \"route\": \"both\", \"events\": " + eventsJson (16, {0}) + "}]}";
        };
        return parseJson ("{\"theme\": \"circo\", \"bpm\": 120, \"stepCount\": 16, \"lanes\": [" + kick +
                          "], \"scenes\": [{\"id\": \"a\", \"name\": \"A\", \"stamp\": " + stampLane (7, "clave") +
                          "}, {\"id\": \"b\", \"name\": \"B\", \"stamp\": " + stampLane (8, "cowbell") + "}]}");
    }

    void render (int64_t untilSample)
    {
        while (clock < untilSample)
        {
            midi.clear();
            processor->processBlock (buffer, midi);
            for (const auto event : midi)
            {
                const auto message = event.getMessage();
                if (message.isNoteOn())
                    notes.push_back ({clock + event.samplePosition, message.getNoteNumber()});
            }
            clock += blockSize;
        }
    }

    /** The first note-on of a note at or after a sample, or -1. */
    int64_t firstNote (int note, int64_t from = 0) const
    {
        for (const auto& n : notes)
            if (n.note == note && n.sample >= from)
                return n.sample;
        return -1;
    }

    juce::var queue (const char* sceneId, const char* quant)
    {
        return command (*processor, "queueScene",
                        parseJson (juce::String ("{\"sceneId\": \"") + sceneId + "\", \"quant\": \"" + quant + "\"}"));
    }
};

constexpr int kick = 36, clave = 75, cowbell = 56;
} // namespace

TEST (SceneSwitchPlayback, NewSceneStartsAtTheComputedSample)
{
    struct Case
    {
        const char* quant;
        int64_t queuedAt; // sample at which the request arrives
        double atPpq;
    };
    const Case cases[] = {
        {"bar", 0, 4.0},
        {"bar", samplesPerBeat * 5 + 480 * 3, 8.0},
        {"two", samplesPerBeat, 8.0},
        {"pattern", samplesPerBeat * 2, 4.0}, // a 16-step song: the pattern is one bar long
        {"bar", samplesPerBeat * 8, 12.0},     // the 401st block starts on beat 8 exactly: the next bar is 12
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.quant) + " " + juce::String (c.queuedAt));
        Playback play;
        play.render (c.queuedAt + blockSize); // at least one block played
        const auto reply = play.queue ("a", c.quant);
        ASSERT_TRUE ((bool) reply["queued"]);
        EXPECT_EQ ((double) reply["atPpq"], c.atPpq);

        const auto switchSample = (int64_t) (c.atPpq * samplesPerBeat);
        play.render (switchSample + 2 * samplesPerBeat);

        EXPECT_EQ (play.firstNote (clave), switchSample);
        EXPECT_EQ (play.firstNote (kick, switchSample), -1); // the old lanes are gone from the switch on
        EXPECT_EQ (play.firstNote (kick, switchSample - samplesPerBeat), switchSample - samplesPerBeat);

        // The next request adopts the scene's song and raises the epoch.
        const auto state = command (*play.processor, "state");
        EXPECT_EQ ((juce::int64) state["epoch"], 1);
        EXPECT_EQ ((juce::int64) state["queueApplied"], 1);
        EXPECT_EQ (state["project"]["currentSceneId"].toString(), "a");
        EXPECT_EQ ((int) state["project"]["lanes"][0]["id"], 7);
        EXPECT_EQ (play.processor->edits.project().lanes[0].uid, 7);
        EXPECT_FALSE (play.processor->edits.project().pendingArmed);
    }
}

TEST (SceneSwitchPlayback, CancelAndStopKeepTheLanes)
{
    {
        Playback play;
        play.render (blockSize);
        play.queue ("a", "bar");
        EXPECT_TRUE ((bool) command (*play.processor, "cancelScene"));
        play.render (6 * samplesPerBeat);
        EXPECT_EQ (play.firstNote (clave), -1);
        EXPECT_EQ (play.firstNote (kick, 4 * samplesPerBeat), 4 * samplesPerBeat);
        EXPECT_EQ ((juce::int64) command (*play.processor, "state")["queueApplied"], 0);
    }
    {
        // A stop disarms: starting again plays the old lanes past the old boundary.
        Playback play;
        play.render (blockSize);
        play.queue ("a", "bar");
        command (*play.processor, "transport", parseJson ("{\"playing\": false}"));
        play.render (2 * blockSize);
        command (*play.processor, "transport", parseJson ("{\"playing\": true}"));
        const auto restart = play.clock;
        play.render (restart + 6 * samplesPerBeat);
        EXPECT_EQ (play.firstNote (clave), -1);
        EXPECT_EQ (play.firstNote (kick, restart + 4 * samplesPerBeat), restart + 4 * samplesPerBeat);
    }
}

TEST (SceneSwitchPlayback, StoppedRecallSoundsAtTheNextStart)
{
    Playback play;
    play.render (blockSize);
    play.queue ("b", "two"); // armed for beat 8
    command (*play.processor, "transport", parseJson ("{\"playing\": false}"));
    play.render (play.clock + 2 * blockSize);
    ASSERT_FALSE (play.processor->engine.audioPlaying.load());

    const auto reply = play.queue ("a", "bar");
    EXPECT_EQ ((juce::int64) reply["epoch"], 1);

    command (*play.processor, "transport", parseJson ("{\"playing\": true}"), 1);
    const auto start = play.clock;
    play.render (start + 10 * samplesPerBeat);
    EXPECT_EQ (play.firstNote (clave, start), start);
    EXPECT_EQ (play.firstNote (clave, start + 1), start + 4 * samplesPerBeat);
    EXPECT_EQ (play.firstNote (cowbell), -1); // the older switch never fires
    EXPECT_EQ (play.firstNote (kick, start), -1);
}
