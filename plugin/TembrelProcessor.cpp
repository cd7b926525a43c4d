/*
 * Builds the plug-in from its parts, declares its two parameters and its stereo-only output, and
 * hands the audio callbacks to the engine. The constructor wires the parts to each other: the
 * engine reads the project through edits, the decoded samples from samples, and the raw "master"
 * and "dry" values. The bridge is given all three, plus the host's name when loaded as a plug-in.
 * For the standalone program, createPluginFilter checks the JACK server before the processor
 * exists.
 */
#include "TembrelProcessor.h"

#include "JackServerCheck.h"

// parameters is declared before the parts, so its raw "master" and "dry" values exist when engine
// keeps references to them. The parts are then built in declaration order, locks first.
TembrelProcessor::TembrelProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", buildParameterLayout()), edits (locks.project), samples (locks.sample),
      engine (edits, samples.instrumentSamples(), *parameters.getRawParameterValue ("master"),
              *parameters.getRawParameterValue ("dry"), isStandalone()),
      bridge (locks, edits, samples, engine, isStandalone(), isStandalone() ? juce::String() : hostName())
{
}

juce::String TembrelProcessor::hostName()
{
    const juce::String name = juce::PluginHostType().getHostDescription();
    // JUCE's description "Unknown" becomes an empty string, which is what the header promises
    // callers.
    return name == "Unknown" ? juce::String() : name;
}

TembrelProcessor::~TembrelProcessor()
{
    // The sample reload must never run on a processor that is going away.
    cancelPendingUpdate();
}

juce::AudioProcessorValueTreeState::ParameterLayout TembrelProcessor::buildParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Master runs 0 to 1.5, default 0.75. replaceParameterState clamps saved values to this range.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"master", 1}, "Master", juce::NormalisableRange<float> (0.0f, 1.5f, 0.001f), 0.75f));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"dry", 1}, "Bypass FX", false));
    return layout;
}

const juce::String TembrelProcessor::getName() const { return "Cadro Tembrel 62 Web"; }
double TembrelProcessor::getTailLengthSeconds() const { return 8.0; }
bool TembrelProcessor::acceptsMidi() const { return true; }
bool TembrelProcessor::producesMidi() const { return true; }
bool TembrelProcessor::hasEditor() const { return true; }
int TembrelProcessor::getNumPrograms() { return 1; }
int TembrelProcessor::getCurrentProgram() { return 0; }
void TembrelProcessor::setCurrentProgram (int) {}
const juce::String TembrelProcessor::getProgramName (int) { return "Default"; }
void TembrelProcessor::changeProgramName (int, const juce::String&) {}

bool TembrelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    // Any input bus must carry no channels: a plug-in that only generates sound.
    return layouts.inputBuses.isEmpty() || layouts.getMainInputChannelSet().size() == 0;
}

void TembrelProcessor::prepareToPlay (double sampleRate, int) { engine.prepare (sampleRate); }

void TembrelProcessor::releaseResources() { engine.release(); }

void TembrelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    engine.process (buffer, midi, getPlayHead());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The standalone program's audio devices open right after this, on the message thread.
    if (juce::JUCEApplicationBase::isStandaloneApp() &&
        juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone)
        tembrel::jack::leaveOutSilentServer();

    return new TembrelProcessor();
}
