#include "devices/JackServer.h"
#include "devices/SlowJackClient.h"
#include "support/MessagePump.h"
#include "support/ProcessorFixture.h"

#include "bridge/JsonObjects.h"
#include "editor/GuardedJackType.h"
#include "editor/JackOutputDefault.h"
#include "plugin/JackServerCheck.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <set>

// The standalone's audio devices: the device manager the standalone wrapper makes offers JACK beside ALSA,
// and the engine plays through a real JACK server.

namespace
{
using namespace std::chrono_literals;

juce::AudioIODeviceType* findType (juce::AudioDeviceManager& manager, const juce::String& name)
{
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == name)
            return type;
    return nullptr;
}

/** The guarded type's limit in the tests that pause a server. A server that answers must be found answering: when a
    run starts eight test servers and their clients at once on a loaded machine, a probe took longer than the
    program's 4 s, was stopped, and the server then failed to open the client it had been asked for. A paused server
    costs each call this long, well within the pauses' own limits. */
constexpr auto answerLimit = std::chrono::milliseconds (10000);

void transport (TembrelProcessor& processor, bool playing)
{
    processor.nativeCommand ("transport", tembrel::makeObject ({{"playing", playing}}), -1);
}

/** The largest output peak the engine publishes over `time`, read as the page's "state" reads it. The message
    loop runs meanwhile, as the program's does: JUCE's JACK device learns of its connections there. */
float peakOver (TembrelProcessor& processor, std::chrono::milliseconds time)
{
    processor.engine.outputPeak.exchange (0.0f);
    tembrel::test::runMessageLoopUntil ([] { return false; }, (int) time.count());
    return processor.engine.outputPeak.exchange (0.0f);
}
} // namespace

TEST (AudioDevices, StandaloneDeviceManagerOffersJackBesideAlsa)
{
    // With no server under this name the JACK type lists nothing, and nothing else changes.
    setenv ("JACK_DEFAULT_SERVER", "tembrel-test-no-such-server", 1);
    juce::AudioDeviceManager manager;
    juce::StringArray names;
    for (auto* type : manager.getAvailableDeviceTypes())
        names.add (type->getTypeName());
    EXPECT_TRUE (names.contains ("ALSA")) << names.joinIntoString (", ").toStdString();
    EXPECT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ").toStdString();

    auto* jack = findType (manager, "JACK");
    ASSERT_NE (jack, nullptr);
    jack->scanForDevices();
    EXPECT_TRUE (jack->getDeviceNames (false).isEmpty());
    EXPECT_EQ (tembrel::jack::askServer (10s), tembrel::jack::ServerAnswer::absent);
    EXPECT_FALSE (tembrel::jack::leaveOutSilentServer (10s));
    EXPECT_STREQ (std::getenv ("JACK_DEFAULT_SERVER"), "tembrel-test-no-such-server");
    unsetenv ("JACK_DEFAULT_SERVER");
}

// JACK keeps eight servers in its registry, and a server killed outright (SIGKILL, as a test run cut short) keeps its
// entry. The test servers take names of a fixed pool, so each takes back the entry a killed one left under its name:
// servers keep starting however many were killed before, and the last one, stopped as usual, leaves the registry.
TEST (AudioDevices, TestJackServersKeepStartingAfterServersWereKilled)
{
    constexpr int kills = 10;
    for (int i = 0; i <= kills; ++i)
    {
        tembrel::test::JackServer server (48000, 256);
        if (!server.waitUntilReady (30s))
        {
            if (i == 0)
                GTEST_SKIP() << "jackd could not start a server here: " << server.output().toStdString();
            FAIL() << "no server started after " << i << " were killed: " << server.output().toStdString();
        }
        if (i < kills)
            server.killOutright();
    }
}

// A JACK server that gives no answer (one stopped with SIGSTOP, as a hung one) is given up on after the limit,
// and once it is left out JUCE's JACK type finds no server at once, where its clients would otherwise wait for
// ever on the message thread. A server that answers is kept.
TEST (AudioDevices, SilentJackServerIsLeftOut)
{
    tembrel::test::JackServer server (48000, 256);
    if (!server.waitUntilReady (10s))
        GTEST_SKIP() << "jackd could not start a server here: " << server.output().toStdString();
    EXPECT_FALSE (tembrel::jack::leaveOutSilentServer (10s)) << server.output().toStdString();
    EXPECT_EQ (std::getenv ("JACK_DEFAULT_SERVER"), server.name);

    server.pause();
    EXPECT_EQ (tembrel::jack::askServer (500ms), tembrel::jack::ServerAnswer::silent);
    EXPECT_TRUE (tembrel::jack::leaveOutSilentServer (500ms));
    EXPECT_NE (std::getenv ("JACK_DEFAULT_SERVER"), server.name);
    {
        juce::AudioDeviceManager manager;
        auto* jack = findType (manager, "JACK"); // every type has scanned once it is listed
        ASSERT_NE (jack, nullptr);
        EXPECT_TRUE (jack->getDeviceNames (false).isEmpty());
    }

    // Running again, the server answers the clients that waited and any new one.
    server.resume();
    setenv ("JACK_DEFAULT_SERVER", server.name.c_str(), 1);
    EXPECT_EQ (tembrel::jack::askServer (10s), tembrel::jack::ServerAnswer::answered) << server.output().toStdString();
}

// The server is asked only through the probe, whose exit says what it found; a probe that gives no answer in time is
// ended (TERM, then KILL) and the server counts as silent. No server runs under this name: the answers are the
// probe's. Where the probe cannot tell, JACK is left out as where libjack is missing.
TEST (AudioDevices, JackServerIsAskedThroughTheProbe)
{
    using tembrel::jack::ServerAnswer;
    setenv ("JACK_DEFAULT_SERVER", "tembrel-test-no-such-server", 1);
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tembrel-probes", "");
    ASSERT_TRUE (folder.createDirectory());

    struct Case
    {
        const char* what;
        const char* script; // nullptr: no probe there
        ServerAnswer answer;
    };
    const Case cases[] = {
        {"answered", "exit 0", ServerAnswer::answered},
        {"no server", "exit 1", ServerAnswer::absent},
        {"no libjack", "exit 2", ServerAnswer::absent},
        {"another failure", "exit 3", ServerAnswer::unknown},
        {"killed", "kill -KILL $$", ServerAnswer::unknown},
        {"hangs", "echo $$ >\"$0.pid\"; exec sleep 60", ServerAnswer::silent},
        {"hangs through TERM", "echo $$ >\"$0.pid\"; trap '' TERM; exec sleep 60", ServerAnswer::silent},
        {"missing", nullptr, ServerAnswer::unknown},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto probe = folder.getChildFile (juce::String (c.what).replaceCharacter (' ', '-'));
        if (c.script != nullptr)
        {
            ASSERT_TRUE (probe.replaceWithText (juce::String ("#!/bin/sh\n") + c.script + "\n", false, false, "\n"));
            ASSERT_TRUE (probe.setExecutePermission (true));
        }
        // A probe that ends answers whatever the machine's load; one that hangs is given a short limit.
        const auto limit = c.answer == ServerAnswer::silent ? 1s : 30s;
        EXPECT_EQ (tembrel::jack::askServer (limit, probe), c.answer);

        const auto pidFile = probe.withFileExtension ("pid");
        if (pidFile.existsAsFile())
        {
            const auto pid = pidFile.loadFileAsString().trim().getIntValue();
            ASSERT_GT (pid, 0);
            EXPECT_TRUE (::kill (pid, 0) != 0 && errno == ESRCH) << "the probe still runs";
            pidFile.deleteFile();
        }

        const auto leftOut = c.answer == ServerAnswer::silent || c.answer == ServerAnswer::unknown;
        EXPECT_EQ (tembrel::jack::leaveOutSilentServer (limit, probe), leftOut);
        EXPECT_EQ (juce::String (std::getenv ("JACK_DEFAULT_SERVER")) == "tembrel-test-no-such-server", !leftOut);
        setenv ("JACK_DEFAULT_SERVER", "tembrel-test-no-such-server", 1);
    }

    folder.deleteRecursively();
    unsetenv ("JACK_DEFAULT_SERVER");
}

// A server that stops answering after JACK was opened: the scan of the audio settings, a new device and the list of
// ports each give up after the limit and find nothing, where JUCE's JACK type waits for ever on the message thread.
// Once the server answers again, its devices are listed again.
TEST (AudioDevices, JackServerThatStopsAnsweringIsWaitedForOnlyUpToTheLimit)
{
    tembrel::test::JackServer server (48000, 256);
    juce::AudioDeviceManager manager;
    if (!server.waitUntilReady (*findType (manager, "JACK"), 10s))
        GTEST_SKIP() << "jackd could not start a server here: " << server.output().toStdString();

    manager.initialise (0, 2, nullptr, false);
    manager.setCurrentAudioDeviceType ("JACK", true);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr) << server.output().toStdString();

    // The guarded type takes the place of JUCE's once, and the device that was open is open again.
    ASSERT_TRUE (tembrel::jack::guardJack (manager, answerLimit));
    EXPECT_FALSE (tembrel::jack::guardJack (manager, answerLimit));
    auto* jack = dynamic_cast<tembrel::jack::GuardedType*> (findType (manager, "JACK"));
    ASSERT_NE (jack, nullptr);
    const auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr) << server.output().toStdString();
    EXPECT_EQ (device->getTypeName(), "JACK");
    EXPECT_EQ (device->getName(), "system");
    EXPECT_TRUE (jack->getDeviceNames (false).contains ("system"));

    {
        const tembrel::test::JackServer::Paused paused (server, 120s);
        EXPECT_EQ (std::unique_ptr<juce::AudioIODevice> (jack->createDevice ("system", "")), nullptr);
        EXPECT_TRUE (tembrel::jack::listInputPorts (500ms).empty());
        {
            // The settings scan the current type as they open.
            const juce::AudioDeviceSelectorComponent settings (manager, 0, 0, 0, 2, false, false, true, false);
        }
        EXPECT_TRUE (jack->getDeviceNames (false).isEmpty());
        EXPECT_FALSE (paused.waitedOut()) << "a call waited on the silent server";
    }

    // Running again, the server first deals with the clients that waited on it; on a machine short of cores the first
    // scan may still find it silent, a later one (as the next opening of the settings) lists its devices.
    EXPECT_TRUE (tembrel::test::runMessageLoopUntil (
        [&]
        {
            jack->scanForDevices();
            return jack->getDeviceNames (false).contains ("system");
        },
        30000))
        << server.output().toStdString();
    manager.closeAudioDevice();
}

namespace
{
/** Counts the blocks the device runs it for, and sees it stopped. */
struct CountingCallback final : juce::AudioIODeviceCallback
{
    std::atomic<int> blocks{0};
    std::atomic<bool> stopped{false};

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int outputCount,
                                           int samples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int channel = 0; channel < outputCount; ++channel)
            juce::FloatVectorOperations::clear (outputs[channel], samples);
        blocks.fetch_add (1);
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override { stopped = false; }
    void audioDeviceStopped() override { stopped = true; }
};
} // namespace

// A JACK device opened while its server answered is let go of however the server stands by then: when the user picks
// another type or closes it, and when the program quits (the device manager goes). JUCE's device waits for a server
// that does not answer for ever as it closes; here the audio stops at once, and once the server has given no answer
// within the limit the device is left to the process, so the program goes on or ends.
TEST (AudioDevices, JackDeviceIsLetGoOfWhenItsServerStopsAnswering)
{
    tembrel::test::JackServer server (48000, 256);
    if (!server.waitUntilReady (10s))
        GTEST_SKIP() << "jackd could not start a server here: " << server.output().toStdString();

    enum class Step
    {
        close,
        otherType,
        destroyManager
    };
    struct Case
    {
        const char* what;
        bool paused;
        Step step;
    };
    const Case cases[] = {
        {"closed, the server answering", false, Step::close},
        {"closed", true, Step::close},
        {"another type picked", true, Step::otherType},
        {"device manager destroyed, as on quit", true, Step::destroyManager},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The server first lets go of the client the case before left to it.
        ASSERT_EQ (tembrel::jack::askServer (20s), tembrel::jack::ServerAnswer::answered) << server.output().toStdString();
        CountingCallback callback;
        auto manager = std::make_unique<juce::AudioDeviceManager>();
        manager->initialise (0, 2, nullptr, false);
        ASSERT_TRUE (tembrel::jack::guardJack (*manager, answerLimit));
        manager->setCurrentAudioDeviceType ("JACK", true);
        ASSERT_NE (manager->getCurrentAudioDevice(), nullptr) << server.output().toStdString();
        EXPECT_EQ (manager->getCurrentAudioDevice()->getName(), "system");
        manager->addAudioCallback (&callback);
        ASSERT_TRUE (tembrel::test::runMessageLoopUntil ([&] { return callback.blocks.load() > 2; }, 10000));

        {
            std::optional<tembrel::test::JackServer::Paused> paused;
            if (c.paused)
                paused.emplace (server, 60s);
            switch (c.step)
            {
                case Step::close:
                    manager->closeAudioDevice();
                    break;
                case Step::otherType:
                    manager->setCurrentAudioDeviceType ("ALSA", true);
                    EXPECT_NE (manager->getCurrentAudioDeviceType(), "JACK");
                    break;
                case Step::destroyManager:
                    manager.reset();
                    break;
            }
            EXPECT_TRUE (callback.stopped.load());
            EXPECT_FALSE (paused && paused->waitedOut()) << "the device waited on the silent server";
        }
        if (manager != nullptr)
            manager->removeAudioCallback (&callback);
    }

    // The server answers again, for the devices left to it as for new ones.
    EXPECT_EQ (tembrel::jack::askServer (10s), tembrel::jack::ServerAnswer::answered) << server.output().toStdString();
}

TEST (AudioDevices, DefaultGroovePlaysThroughJackAndMidiInputSounds)
{
    constexpr int sampleRate = 48000;
    constexpr int period = 256;
    tembrel::test::JackServer server (sampleRate, period);

    juce::AudioDeviceManager manager;
    auto* jack = findType (manager, "JACK");
    ASSERT_NE (jack, nullptr);
    if (!server.waitUntilReady (*jack, 10s))
        GTEST_SKIP() << "jackd could not start a server here: " << server.output().toStdString();

    // As the standalone wrapper does: the processor in a player that the device and the MIDI inputs call.
    auto processor = tembrel::test::makeStandaloneProcessor();
    juce::AudioProcessorPlayer player;
    player.setProcessor (processor.get());

    manager.initialise (0, 2, nullptr, false);
    manager.setCurrentAudioDeviceType ("JACK", true);
    // As the editor does once it is built.
    tembrel::jack::guardJack (manager);
    const tembrel::jack::OutputDefault outputs (manager);
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr) << server.output().toStdString();
    EXPECT_EQ (device->getTypeName(), "JACK");
    EXPECT_EQ (device->getName(), "system");
    EXPECT_EQ (device->getCurrentSampleRate(), (double) sampleRate);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), period);
    manager.addAudioCallback (&player);
    manager.addMidiInputDeviceCallback ({}, &player);
    // On a loaded machine JUCE may find its outputs connected only after the refresh; it then restarts the device,
    // which ends the song (the processor is released), so the song starts once both outputs play.
    ASSERT_TRUE (tembrel::test::runMessageLoopUntil (
        [&] { return device->getActiveOutputChannels().toString (2) == "11"; }, 20000))
        << "active outputs " << device->getActiveOutputChannels().toString (2);

    // A few seconds of the default groove: the published step moves on, and it sounds.
    transport (*processor, true);
    std::set<int> steps;
    float peak = 0.0f;
    const auto blocksBefore = processor->engine.blocksRun.load();
    // About 3 s on an idle machine; a loaded one gets up to 15 s to run as many blocks.
    for (int i = 0;
         i < 300 && (i < 60 || processor->engine.blocksRun.load() - blocksBefore <= 100 || steps.size() < 10); ++i)
    {
        peak = std::max (peak, peakOver (*processor, 50ms));
        steps.insert (processor->engine.currentStep.load());
    }
    EXPECT_GT (processor->engine.blocksRun.load() - blocksBefore, 100); // about 560 blocks of 256 in 3 s
    EXPECT_TRUE (processor->engine.audioPlaying.load());
    EXPECT_GE (steps.size(), 10u) << "108 BPM runs 7.2 steps a second";
    EXPECT_GT (peak, 0.0f);

    // Stopped, the output falls silent; a note from a MIDI input then sounds its lane through JACK.
    transport (*processor, false);
    std::this_thread::sleep_for (200ms);
    ASSERT_EQ (peakOver (*processor, 200ms), 0.0f);
    const auto project = processor->edits.snapshot();
    const tembrel::Lane* lane = nullptr;
    for (const auto& candidate : project->lanes)
        if (candidate.enabled && !candidate.mute && candidate.routeInternal)
        {
            lane = &candidate;
            break;
        }
    ASSERT_NE (lane, nullptr);
    // Stamped in seconds on the millisecond counter, as JUCE's MIDI inputs stamp what they receive.
    auto note = juce::MidiMessage::noteOn (lane->channel, tembrel::laneNote (*lane, 0), (juce::uint8) 110);
    note.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    processor->engine.outputPeak.exchange (0.0f);
    player.handleIncomingMidiMessage (nullptr, note);
    std::this_thread::sleep_for (200ms);
    EXPECT_GT (processor->engine.outputPeak.exchange (0.0f), 0.0f);

    manager.removeMidiInputDeviceCallback ({}, &player);
    manager.removeAudioCallback (&player);
    manager.closeAudioDevice();
    player.setProcessor (nullptr);
}

// JACK chosen without saved output channels opens the server's first physical output pair, and saves it: whether
// the standalone starts on saved JACK settings that name no output (JUCE alone opens none) or the user picks JACK
// in the settings. Saved outputs open as saved. The outputs play, and are saved, also when the server switches to
// the graph with the new connections long after it told of them (a client held up, as on a loaded machine): JUCE
// looks at its ports' connections as soon as it is told, and would otherwise leave the connected outputs silent,
// and save no output, so that the program started silent the next time too.
TEST (AudioDevices, JackWithoutSavedOutputsOpensTheFirstPhysicalPair)
{
    const auto opensSystemPair = [] (juce::AudioDeviceManager& manager, const tembrel::test::JackServer& server)
    {
        // JUCE updates the active channels when it is told of a connection, and after them its setup, on the message
        // thread; the saved setup follows.
        const auto savedPair = [&]
        {
            const auto setup = manager.createStateXml();
            return setup != nullptr && setup->getStringAttribute ("audioDeviceOutChans") == "11";
        };
        tembrel::test::runMessageLoopUntil (
            [&]
            {
                const auto* open = manager.getCurrentAudioDevice();
                return open != nullptr && open->getActiveOutputChannels().toString (2) == "11" &&
                       manager.getAudioDeviceSetup().outputChannels.toString (2) == "11" && savedPair();
            },
            20000);
        auto* device = manager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << server.output().toStdString();
        EXPECT_EQ (device->getTypeName(), "JACK");
        EXPECT_EQ (device->getName(), "system");
        EXPECT_EQ (device->getActiveOutputChannels().toString (2), "11");
        EXPECT_EQ (manager.getAudioDeviceSetup().outputChannels.toString (2), "11");
        const auto saved = manager.createStateXml();
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), "system");
        EXPECT_EQ (saved->getStringAttribute ("audioDeviceOutChans"), "11");
    };

    struct Case
    {
        const char* what;
        std::chrono::milliseconds slowClientCycle; // zero: no slow client
    };
    const Case cases[] = {{"every client keeps pace", {}}, {"a client takes half a second a cycle", 500ms}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        tembrel::test::JackServer server (48000, 256);
        if (!server.waitUntilReady (10s))
            GTEST_SKIP() << "jackd could not start a server here: " << server.output().toStdString();
        std::optional<tembrel::test::SlowJackClient> slow;
        if (c.slowClientCycle.count() > 0)
        {
            ASSERT_TRUE (slow.emplace (c.slowClientCycle).ready()) << server.output().toStdString();
        }

        {
            SCOPED_TRACE ("started on JACK without saved outputs");
            const auto saved = juce::parseXML (R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName=""/>)");
            juce::AudioDeviceManager manager;
            manager.initialise (0, 2, saved.get(), true);
            ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr);

            const tembrel::jack::OutputDefault outputs (manager);
            opensSystemPair (manager, server);
        }

        {
            SCOPED_TRACE ("JACK chosen in the settings");
            const auto saved = juce::parseXML (R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName=""/>)");
            juce::AudioDeviceManager manager;
            manager.initialise (0, 2, saved.get(), true);
            const tembrel::jack::OutputDefault outputs (manager);
            ASSERT_NE (manager.getCurrentAudioDeviceType(), "JACK");

            manager.setCurrentAudioDeviceType ("JACK", true);
            tembrel::test::runMessageLoopUntil ([&] { return !manager.getAudioDeviceSetup().useDefaultOutputChannels; },
                                                10000);
            opensSystemPair (manager, server);
        }

        if (c.slowClientCycle.count() == 0)
        {
            // The server's ports cannot be listed while it is stopped: they are asked for again once it answers.
            SCOPED_TRACE ("the server held up as the editor opens");
            const auto saved = juce::parseXML (R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName=""/>)");
            juce::AudioDeviceManager manager;
            manager.initialise (0, 2, saved.get(), true);
            std::optional<tembrel::jack::OutputDefault> outputs;
            {
                const tembrel::test::JackServer::Paused paused (server, 60s);
                outputs.emplace (manager);
                ASSERT_FALSE (paused.waitedOut());
            }
            opensSystemPair (manager, server);
        }

        {
            SCOPED_TRACE ("started on saved JACK outputs");
            const auto saved = juce::parseXML (
                R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioDeviceOutChans="11"/>)");
            juce::AudioDeviceManager manager;
            manager.initialise (0, 2, saved.get(), true);
            ASSERT_NE (manager.getCurrentAudioDevice(), nullptr) << server.output().toStdString();

            const tembrel::jack::OutputDefault outputs (manager);
            opensSystemPair (manager, server);
        }
    }
}
