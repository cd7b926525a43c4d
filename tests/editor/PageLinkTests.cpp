/*
 * Tests PageLink, which turns JSON requests from a web page into host commands and sends each
 * result back as a reply event. FakeHost records every call into string arrays and answers
 * commands with fixed values or exceptions chosen by name. Each test drives handleCommand,
 * sendReply, sendFileDialogNotice or tick, then compares those arrays. The cases cover which
 * requests are dropped without a reply, how results and failures are shaped, and the staleness
 * probe before file verbs. They also cover replies queued while the view is hidden and flushed by
 * tick, and visibility announcements made by script.
 */
#include "editor/PageLink.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace
{
// Parsed from UTF-8 so that accented literals keep their characters.
juce::var json (const char* text) { return juce::JSON::parse (juce::String::fromUTF8 (text)); }

// One-line JSON, the form the expected replies are written in.
juce::String toJson (const juce::var& value) { return juce::JSON::toString (value, true); }

/** An engine and a view that record what the link asks of them. */
struct FakeHost : tembrel::PageLink::Host
{
    bool view = true;
    bool showing = true;
    juce::StringArray emitted;
    juce::StringArray notices; // events other than replies: "eventId payload"
    juce::StringArray scripts;
    juce::StringArray commands; // "verb epoch"
    juce::StringArray fileActions;
    juce::var staleAtEpoch; // requests with this epoch get the stale reply

    bool hasPageView() const override { return view; }
    bool isPageViewShowing() const override { return showing; }

    void emitToPage (const juce::Identifier& eventId, const juce::var& payload) override
    {
        // Replies travel under the tembrelReply event; any other event is kept apart as a notice,
        // so tests can tell the two apart.
        if (eventId.toString() != "tembrelReply")
            notices.add (eventId.toString() + " " + toJson (payload));
        else
            emitted.add (toJson (payload));
    }

    void runPageScript (const juce::String& script) override { scripts.add (script); }

    juce::var runCommand (const juce::String& command, const juce::var& data, int64_t epoch) override
    {
        commands.add (command + " " + juce::String (epoch));

        // Any command but hello sent with the marked epoch gets the stale payload; while
        // staleAtEpoch is void, no request is stale.
        if (!staleAtEpoch.isVoid() && epoch == static_cast<juce::int64> (staleAtEpoch) && command != "hello")
            return json (R"({"stale": true, "project": {}, "epoch": 7})");
        if (command == "state")
            return json (R"({"epoch": 0, "playing": false, "ppq": 1.5})");
        if (command == "fail")
            throw std::runtime_error (u8"Acción no reconocida: fail");
        if (command == "echo")
            return data;
        if (command == "context")
            return true;
        // An unknown command, the empty one included, throws; the link turns the message into the
        // reply's error text.
        throw std::runtime_error (u8"Acción no reconocida: " + command.toStdString());
    }

    void startFileAction (int id, const juce::String& command, const juce::var&) override
    {
        fileActions.add (juce::String (id) + " " + command);
    }
};

struct PageLinkTest : ::testing::Test
{
    FakeHost host;
    // Declared after host, so the host is built before the link that holds it and outlives it.
    tembrel::PageLink link{host};
};
} // namespace

TEST_F (PageLinkTest, DropsMalformedRequestsWithoutAReply)
{
    const juce::String verb48 = juce::String::repeatedString ("a", 48);
    const juce::String verb49 = verb48 + "a";
    // 48 copies of ñ are 96 bytes in UTF-8, yet the request is still accepted.
    const juce::String accented48 = juce::String::repeatedString (juce::String::fromUTF8 (u8"ñ"), 48);

    // An id must be a non-negative number that fits: fractions truncate toward zero (2.9 becomes
    // 2). The values -1, 1e20 and 4294967297 (one past 2^32) are dropped, as is any payload that
    // is not an object with an id.
    const struct
    {
        juce::var payload;
        bool answered;
    } cases[] = {
        {json (R"({"id": 0, "command": "hello"})"), true},
        {json (R"({"id": 2.9, "command": "hello"})"), true},
        {json (R"({"id": -1, "command": "hello"})"), false},
        {json (R"({"command": "hello"})"), false},
        {json (R"({"id": -0.5, "command": "hello"})"), true}, // truncated toward zero: id 0
        {json (R"({"id": 1e20, "command": "hello"})"), false},
        {json (R"({"id": 4294967297, "command": "hello"})"), false},
        {json (R"([1, "hello"])"), false},
        {juce::var ("hello"), false},
        {juce::var(), false},
        {json ((R"({"id": 3, "command": ")" + verb48 + R"("})").toRawUTF8()), true},
        {json ((R"({"id": 3, "command": ")" + verb49 + R"("})").toRawUTF8()), false},
        {json ((R"({"id": 3, "command": ")" + accented48 + R"("})").toRawUTF8()), true}, // characters, not bytes
    };

    for (const auto& c : cases)
    {
        host.emitted.clear();
        host.commands.clear();
        link.handleCommand (c.payload);
        // A dropped request neither runs a command nor replies; an accepted one does each exactly
        // once.
        EXPECT_EQ (host.emitted.size(), c.answered ? 1 : 0) << toJson (c.payload);
        EXPECT_EQ (host.commands.size(), c.answered ? 1 : 0) << toJson (c.payload);
    }
}

TEST_F (PageLinkTest, RepliesCarryTheResultOrTheFailureText)
{
    link.handleCommand (json (R"({"id": 5, "command": "echo", "data": {"a": [1, "x"]}, "epoch": 3})"));
    link.handleCommand (json (R"({"id": 6, "command": "fail"})"));
    link.handleCommand (json (R"({"id": 7, "command": ""})"));
    // The fractional id becomes 2 and the huge epoch clamps to the largest int64,
    // 9223372036854775807. With no data, echo returns null. A request with no epoch runs with -1,
    // as the expected commands show.
    link.handleCommand (json (R"({"id": 2.7, "command": "echo", "epoch": 1e300})"));

    ASSERT_EQ (host.emitted.size(), 4);
    EXPECT_EQ (host.emitted[0], R"({"id": 5, "ok": true, "value": {"a": [1, "x"]}})");
    // Built through json and toJson so the accented text is formatted the way the link formats it.
    EXPECT_EQ (host.emitted[1], toJson (json (u8R"({"id": 6, "ok": false, "error": "Acción no reconocida: fail"})")));
    EXPECT_EQ (host.emitted[2], toJson (json (u8R"({"id": 7, "ok": false, "error": "Acción no reconocida: "})")));
    EXPECT_EQ (host.emitted[3], R"({"id": 2, "ok": true, "value": null})");
    EXPECT_EQ (host.commands, juce::StringArray ({"echo 3", "fail -1", " -1", "echo 9223372036854775807"}));
}

TEST_F (PageLinkTest, FileVerbsProbeStalenessFirst)
{
    host.staleAtEpoch = 4;

    for (const auto* verb : {"save", "open", "exportMidi", "exportWav", "download"})
    {
        host.commands.clear();
        host.fileActions.clear();
        host.emitted.clear();

        link.handleCommand (
            json ((R"({"id": 1, "command": ")" + juce::String (verb) + R"(", "epoch": 4})").toRawUTF8()));
        // With epoch 4 only the context probe runs. It answers stale, that answer becomes the
        // successful reply, and no file action starts.
        EXPECT_EQ (host.commands, juce::StringArray ({"context 4"})) << verb;
        EXPECT_TRUE (host.fileActions.isEmpty()) << verb;
        ASSERT_EQ (host.emitted.size(), 1) << verb;
        EXPECT_EQ (host.emitted[0], R"({"id": 1, "ok": true, "value": {"stale": true, "project": {}, "epoch": 7}})");

        // With no epoch the probe runs at -1, which is not stale, so the file action starts under
        // the request's id and replies later.
        link.handleCommand (json ((R"({"id": 2, "command": ")" + juce::String (verb) + R"("})").toRawUTF8()));
        EXPECT_EQ (host.fileActions, juce::StringArray ({"2 " + juce::String (verb)})) << verb;
        EXPECT_EQ (host.emitted.size(), 1) << verb; // the file action answers later
    }

    // Verbs are compared exactly.
    host.fileActions.clear();
    // Save with a capital S is not a file verb, so it goes to runCommand instead.
    link.handleCommand (json (R"({"id": 3, "command": "Save"})"));
    EXPECT_TRUE (host.fileActions.isEmpty());
}

TEST_F (PageLinkTest, HiddenViewQueuesRepliesKeepingOnlyTheNewestPosition)
{
    host.showing = false;
    link.handleCommand (json (R"({"id": 1, "command": "state"})"));
    link.handleCommand (json (R"({"id": 2, "command": "echo", "data": ["bank"]})"));
    link.handleCommand (json (R"({"id": 3, "command": "state"})"));
    link.sendReply (4, false, "sin motor");
    link.handleCommand (json (R"({"id": 5, "command": "state"})"));
    link.sendReply (6, false, json (R"({"ppq": 1})")); // a failure never replaces a position

    EXPECT_TRUE (host.emitted.isEmpty());
    juce::StringArray queuedIds;
    for (const auto& reply : link.queuedReplies())
        queuedIds.add (reply["id"].toString());
    // The state replies 1 and 3 were dropped when state reply 5 was queued, and 5 goes to the end.
    // The failure 6 stays beside it.
    EXPECT_EQ (queuedIds, juce::StringArray ({"2", "4", "5", "6"}));

    link.tick(); // still hidden
    EXPECT_TRUE (host.emitted.isEmpty());

    host.showing = true;
    // Once shown, one tick sends the whole queue in order and empties it, so a further tick sends
    // nothing.
    link.tick();
    ASSERT_EQ (host.emitted.size(), 4);
    EXPECT_EQ (host.emitted[0], R"({"id": 2, "ok": true, "value": ["bank"]})");
    EXPECT_EQ (host.emitted[2], R"({"id": 5, "ok": true, "value": {"epoch": 0, "playing": false, "ppq": 1.5}})");
    EXPECT_TRUE (link.queuedReplies().isEmpty());

    link.tick();
    EXPECT_EQ (host.emitted.size(), 4);
}

TEST_F (PageLinkTest, AnnouncesEachVisibilityChangeOnce)
{
    // Each tick compares visibility with the last announced state and runs a script only when it
    // changed.
    const struct
    {
        bool showing;
        const char* script; // nullptr: nothing announced
    } ticks[] = {
        {false, nullptr}, // starts as "not shown", so a hidden start says nothing
        {true, "window.tembrelNative?.setVisible(true);"},
        {true, nullptr},
        {false, "window.tembrelNative?.setVisible(false);"},
        {false, nullptr},
        {true, "window.tembrelNative?.setVisible(true);"},
    };

    for (const auto& t : ticks)
    {
        host.scripts.clear();
        host.showing = t.showing;
        link.tick();
        EXPECT_EQ (host.scripts, t.script == nullptr ? juce::StringArray() : juce::StringArray (t.script));
    }
}

TEST_F (PageLinkTest, WithoutAViewNothingIsSentOrQueued)
{
    // With no view, even a tick neither sends, queues nor announces anything.
    host.view = false;
    host.showing = false;
    link.handleCommand (json (R"({"id": 1, "command": "state"})"));
    link.tick();
    EXPECT_TRUE (host.emitted.isEmpty());
    EXPECT_TRUE (host.scripts.isEmpty());
    EXPECT_TRUE (link.queuedReplies().isEmpty());
}

TEST_F (PageLinkTest, FileDialogNoticesReachAShownPageOnlyAndAreNoReplies)
{
    // Only this first notice is sent: a hidden page drops a notice rather than queuing it, and a
    // missing view does too. Notices go under tembrelFileDialog, never as replies.
    link.sendFileDialogNotice (3, true);
    host.showing = false;
    link.sendFileDialogNotice (3, false);
    host.view = false;
    link.sendFileDialogNotice (4, true);

    EXPECT_EQ (host.notices, juce::StringArray (R"(tembrelFileDialog {"id": 3, "open": true})"));
    EXPECT_TRUE (host.emitted.isEmpty());
    EXPECT_TRUE (link.queuedReplies().isEmpty());
}
