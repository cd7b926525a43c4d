#include "EngineHostProcess.h"
#include "WavFixtures.h"

#include "engine/JsonText.h"

using namespace tembrel::test;

// Whatever the engine accepts from the page it must save and open again, and play the same way: every verb
// that stores data, fed the oddest values it accepts, then the project file and the state chunk reopened
// in fresh engines.

namespace
{
juce::var read (const juce::String& line)
{
    // The bridge's reader, which keeps 1e999 apart from null; a reply nests the song a level or two deeper
    // than the request did.
    juce::var value;
    juce::String error;
    EXPECT_TRUE (tembrel::parseJsonText (line, value, error, 300)) << error;
    return value;
}

/** The replies of one engine host session, each checked to be a success. */
std::vector<juce::var> session (const juce::StringArray& requests)
{
    std::vector<juce::var> replies;
    for (const auto& line : runEngineHostRaw ((requests.joinIntoString ("\n") + "\n").toStdString()))
    {
        replies.push_back (read (line));
        EXPECT_TRUE ((bool) replies.back()["ok"]) << line.substring (0, 300);
    }
    EXPECT_EQ (replies.size(), (size_t) requests.size());
    return replies;
}

juce::String nested (int levels, const juce::String& inside)
{
    return juce::String::repeatedString ("[", levels) + inside + juce::String::repeatedString ("]", levels);
}

/** A 32-step lane with as many members as a lane may have, but for the two a sample assignment adds. */
juce::String fullLane (int id, const char* inst)
{
    juce::StringArray extra;
    for (int i = 4; i < tembrel::maxObjectMembers - 2; ++i)
        extra.add ("\"x" + juce::String (i) + "\": " + juce::String (i));
    return laneJson (id, inst, 32, extra.joinIntoString (", "));
}

/** Starts the transport, plays a tenth of a second, stops, and asks for the tempo it played at. */
juce::StringArray playBriefly (int firstId)
{
    return {request (firstId, "transport", "{\"playing\": true}"),
            request (firstId + 1, "host.render", "{\"blocks\": 10}"), request (firstId + 2, "state"),
            request (firstId + 3, "transport", "{\"playing\": false}")};
}
} // namespace

TEST (StoredValues, WhatTheEngineAcceptsSavesAndOpensAgainUnchanged)
{
    const auto file =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("round", ".json");
    const auto path = toJson (file.getFullPathName());

    // An overflowing tempo, a song name as deep as a request allows, a scene stamp without its step count.
    const auto song =
        "{\"theme\": \"circo\", \"bpm\": 1e999, \"stepCount\": 32, \"songName\": " + nested (254, "\"s\"") +
        ", \"lanes\": [" + fullLane (1, "kick") +
        "], \"scenes\": [{\"id\": \"final\", \"name\": \"F\", \"stamp\": {\"lanes\": [" + fullLane (31, "cowbell") +
        "]}}]}";
    const auto wav = wavBase64 (2400);
    auto requests = juce::StringArray{
        request (1, "project", song),
        request (2, "queueScene", "{\"sceneId\": \"final\"}"),
        // A name nested as deep as the request allows, on a lane that then has every member it may have.
        request (3, "sample",
                 "{\"laneId\": 31, \"assetId\": \"a-1\", \"base64\": \"" + wav + "\", \"name\": " + nested (253, "1") +
                     "}"),
        request (4, "bankPut",
                 "{\"assetId\": 77, \"base64\": \"" + wav +
                     "\", \"name\": {\"o\": [1, 2]}, \"targetInst\": [\"shaker\"], \"listed\": 1}"),
    };
    requests.addArray (playBriefly (5));
    requests.addArray ({request (9, "save", "{\"path\": " + path + "}"), request (10, "host.getState"),
                        request (11, "hello"), request (12, "bankList")});

    const auto first = session (requests);
    ASSERT_EQ (first.size(), 12u);
    const auto played = first[6]["value"];
    const auto hello = first[10]["value"];
    EXPECT_EQ ((double) played["bpm"], 108.0);
    EXPECT_TRUE (hello["project"]["lanes"][0]["sampleName"].isString());
    EXPECT_EQ (hello["project"]["lanes"][0]["sampleBankId"].toString(), "a-1");
    EXPECT_EQ ((int) hello["project"]["stepCount"], 32);
    const auto bankList = tembrel::toJsonText (first[11]["value"]);
    EXPECT_TRUE (
        bankList.contains ("\"id\": \"77\", \"name\": \"{\\\"o\\\": [1, 2]}\", \"targetInst\": \"[\\\"shaker\\\"]\""))
        << bankList;

    const auto chunk = "{\"base64\": \"" + first[9]["value"]["base64"].toString() + "\"}";
    const auto opened = session ({request (1, "open", "{\"path\": " + path + "}"), request (2, "hello"),
                                  request (3, "bankList"), playBriefly (4)[0], playBriefly (4)[1], playBriefly (4)[2]});
    const auto restored =
        session ({request (1, "host.setState", chunk), request (2, "hello"), request (3, "bankList")});
    ASSERT_EQ (opened.size(), 6u);
    ASSERT_EQ (restored.size(), 3u);

    const auto songText = tembrel::toJsonText (hello["project"]);
    EXPECT_TRUE (songText.contains ("\"bpm\": 1e999")) << songText.substring (0, 200);
    EXPECT_EQ (tembrel::toJsonText (opened[1]["value"]["project"]), songText);
    EXPECT_EQ (tembrel::toJsonText (restored[1]["value"]["project"]), songText);
    EXPECT_EQ (tembrel::toJsonText (opened[2]["value"]), bankList);
    EXPECT_EQ (tembrel::toJsonText (restored[2]["value"]), bankList);
    EXPECT_EQ ((double) opened[5]["value"]["bpm"], 108.0);
    file.deleteFile();
}
