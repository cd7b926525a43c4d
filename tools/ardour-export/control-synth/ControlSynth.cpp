// A sine synthesiser with a generic editor and nothing else: what any JUCE instrument does in a host.
#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
// Accepts every note and channel, so any note can reach a free Voice.
struct Sound : juce::SynthesiserSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

struct Voice : juce::SynthesiserVoice
{
    bool canPlaySound (juce::SynthesiserSound* s) override { return dynamic_cast<Sound*> (s) != nullptr; }

    void startNote (int note, float velocity, juce::SynthesiserSound*, int) override
    {
        // Phase step in radians per sample: note 69 at 48000 Hz gives 2π·440/48000 ≈ 0.0576.
        step = juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (note) / getSampleRate();
        // Gives a peak of at most 0.2 per voice, so eight voices at full velocity sum to at most
        // 1.6.
        level = 0.2 * velocity;
        phase = 0.0;
    }

    void stopNote (float, bool) override
    {
        // Stops at once even when a tail is allowed, and level 0 makes renderNextBlock add
        // nothing.
        level = 0.0;
        clearCurrentNote();
    }

    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}

    void renderNextBlock (juce::AudioBuffer<float>& out, int start, int count) override
    {
        if (level == 0.0)
            return;
        for (int i = start; i < start + count; ++i)
        {
            const auto value = (float) (level * std::sin (phase));
            phase += step;
            for (int channel = 0; channel < out.getNumChannels(); ++channel)
                out.addSample (channel, i, value);
        }
    }

    double phase = 0.0, step = 0.0, level = 0.0;
};

class ControlSynth : public juce::AudioProcessor
{
public:
    ControlSynth() : AudioProcessor (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
        // Up to eight notes can sound at once.
        for (int i = 0; i < 8; ++i)
            synth.addVoice (new Voice());
        synth.addSound (new Sound());
    }

    void prepareToPlay (double rate, int) override { synth.setCurrentPlaybackSampleRate (rate); }
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        buffer.clear();

        // While the host plays, a note on every beat, played and sent out, as a groove would.
        bool playing = false;
        // These fallbacks apply when the host gives no play head, position, ppq or tempo; without
        // a playing transport no note is sent.
        double ppq = 0.0, bpm = 120.0;
        if (auto* head = getPlayHead())
            if (const auto position = head->getPosition())
            {
                playing = position->getIsPlaying();
                ppq = position->getPpqPosition().orFallback (0.0);
                bpm = position->getBpm().orFallback (120.0);
            }

        if (playing)
        {
            const auto beatsPerSample = bpm / 60.0 / getSampleRate();
            const auto next = std::ceil (ppq);
            // Samples to the next whole beat: 120 bpm at 48000 Hz is 24000 samples a beat, so ppq
            // 3.5 is 0.5 beats away and gives offset 12000; a block starting exactly on a beat
            // gives 0.
            const auto offset = (int) ((next - ppq) / beatsPerSample);
            // A beat beyond this block is left for the block it falls in.
            if (offset < buffer.getNumSamples())
            {
                // The note-off comes first, ending the last hit of note 36 on channel 10 before
                // restarting it. Both events stay in the host's MIDI buffer, so they are played
                // here and also passed out.
                midi.addEvent (juce::MidiMessage::noteOff (10, 36), offset);
                midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), offset);
            }
        }

        synth.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());
    }

    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
    bool hasEditor() const override { return true; }
    const juce::String getName() const override { return "Control Synth"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Nothing is saved or restored.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::Synthesiser synth;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new ControlSynth(); }
