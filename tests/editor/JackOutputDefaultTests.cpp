#include "editor/JackOutputDefault.h"

#include <gtest/gtest.h>

namespace
{
using tembrel::jack::InputPort;

InputPort physicalAudio (const char* name) { return {name, true, true}; }
InputPort physicalMidi (const char* name) { return {name, true, false}; }
InputPort softwareAudio (const char* name) { return {name, false, true}; }
} // namespace

// The ports a JACK client can send audio to, in the server's order, and the output JACK starts with: the client of
// the first physical audio port, with its first two physical audio ports numbered among all of its ports.
TEST (JackOutputDefault, FirstPhysicalOutputPair)
{
    const struct
    {
        const char* what;
        std::vector<InputPort> ports;
        const char* client; // empty: no choice
        const char* channels;
    } cases[] = {
        {"jackd",
         {physicalAudio ("system:playback_1"), physicalAudio ("system:playback_2"),
          physicalAudio ("system:playback_3")},
         "system",
         "11"},
        {"MIDI and software clients listed first",
         {physicalMidi ("Midi-Bridge:Midi Through Port-0 (playback)"),
          softwareAudio ("PulseAudio JACK Sink:front-left"), physicalAudio ("Built-in Audio:playback_FL"),
          physicalAudio ("Built-in Audio:playback_FR")},
         "Built-in Audio",
         "11"},
        {"a MIDI port among the client's own",
         {physicalMidi ("system:midi_playback_1"), physicalAudio ("system:playback_1"),
          physicalAudio ("system:playback_2")},
         "system",
         "110"},
        {"a second device between the pair",
         {physicalAudio ("card:playback_1"), physicalAudio ("usb:playback_1"), physicalAudio ("card:playback_2")},
         "card",
         "11"},
        {"one physical port", {physicalAudio ("mono:out"), softwareAudio ("mono:monitor")}, "mono", "1"},
        {"nothing physical", {softwareAudio ("PulseAudio JACK Sink:front-left")}, "", ""},
        {"no server", {}, "", ""},
    };

    for (const auto& c : cases)
    {
        const auto output = tembrel::jack::firstPhysicalOutputPair (c.ports);
        EXPECT_EQ (output.has_value(), juce::String (c.client).isNotEmpty()) << c.what;
        if (output)
        {
            EXPECT_EQ (output->client, c.client) << c.what;
            EXPECT_EQ (output->channels.toString (2), c.channels) << c.what;
        }
    }
}

// Only JACK without saved output channels gets the physical pair: when the type has just been chosen, or at start
// when nothing was chosen before or no output opened. An output the user picked afterwards is left alone.
TEST (JackOutputDefault, WhenThePhysicalPairIsChosen)
{
    const struct
    {
        const char* type;
        bool defaultChannels, outputOpen, chosenBefore, typeJustChosen;
        bool wanted;
    } cases[] = {
        {"JACK", true, true, true, true, true},     // JACK just picked in the settings
        {"JACK", true, false, true, false, true},   // started on saved JACK settings without an output
        {"JACK", true, true, false, false, true},   // started on JACK with nothing chosen yet
        {"JACK", true, true, true, false, false},   // started on the user's own output
        {"JACK", false, true, true, true, false},   // saved output channels
        {"JACK", false, false, true, false, false}, // saved output channels, output missing now
        {"ALSA", true, false, false, true, false},
    };

    for (const auto& c : cases)
    {
        const tembrel::jack::DeviceState state{c.type, c.defaultChannels, c.outputOpen, c.chosenBefore};
        EXPECT_EQ (tembrel::jack::wantsPhysicalOutputs (state, c.typeJustChosen), c.wanted)
            << c.type << " default " << c.defaultChannels << " open " << c.outputOpen << " chosen " << c.chosenBefore
            << " just chosen " << c.typeJustChosen;
    }
}
