#pragma once

#include "../bridge/WebBridge.h"
#include "../engine/AudioEngine.h"
#include "../engine/ProjectEdits.h"
#include "../engine/SampleStore.h"
#include "../engine/SessionLocks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** The plug-in: JUCE's processor around the engine. It holds the parameters and owns the parts:
    - `edits` (engine/ProjectEdits.h): the project as edited, undo, native scenes, publication to the audio thread;
    - `samples` (engine/SampleStore.h): decoded samples and the per-instrument sample files;
    - `engine` (engine/AudioEngine.h): everything the audio thread runs and touches; processBlock hands it the block;
    - `bridge` (bridge/WebBridge.h): the page's verbs, documents, sample bank, scene queue and epoch.
    The message side's locks (engine/SessionLocks.h) are taken in the order written there. */
class TembrelProcessor : public juce::AudioProcessor, public juce::AsyncUpdater
{
public:
    TembrelProcessor();
    ~TembrelProcessor() override;

    //==============================================================================
    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // juce::AsyncUpdater: reloads the per-instrument sample files after a lane-format restore.
    void handleAsyncUpdate() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout();

    bool isStandalone() const noexcept { return wrapperType == wrapperType_Standalone; }
    /** The plug-in host's name as JUCE knows it ("Ardour", "REAPER"...); empty when JUCE does not know it. */
    static juce::String hostName();

    //==============================================================================
    // XML state (plugin/StateXml.cpp)
    std::unique_ptr<juce::XmlElement> createStateXml();
    /** getStateInformation for a writer beside the message thread: the page's commands wait only while the song
        is read (as for saveXmlFile), not while its text is made, which takes seconds for the largest songs. */
    void getStateInformationAside (juce::MemoryBlock& destData);
    bool restoreFromXml (const juce::XmlElement& xml, juce::String& error);
    /** The native document branch of restoreFromXml, with the document already read from its element. */
    bool restoreNativeDocument (const juce::XmlElement& xml, const juce::var& document, juce::String& error);
    /** setStateInformation with its outcome: false with a Spanish sentence when the plug-in stayed as it was. */
    bool restoreStateChunk (const void* data, int sizeInBytes, juce::String& error);
    /** The same for a chunk the caller gives up: the restore reads its native document in the chunk's own
        bytes, which it changes, instead of in a copy. */
    bool restoreStateChunkInPlace (void* data, int sizeInBytes, juce::String& error);
    bool saveXmlFile (const juce::File& file);
    bool loadXmlFile (const juce::File& file, juce::String& error);
    void replaceParameterState (
        const juce::XmlElement& parameterXml); // brought into range first: non-finite values take their defaults

    //==============================================================================
    // Files and the actions the editor and the hosts call (plugin/ProcessorActions.cpp)
    /** The file writers say why a file could not be written in `why`, when given. */
    bool writeMidiFile (const juce::File& file, juce::String* why = nullptr);
    bool renderWavFile (const juce::File& file, juce::String& error);
    bool saveDocumentToFile (const juce::File& file, juce::String* why = nullptr);
    bool loadProjectFromFile (const juce::File& file, juce::String& error);
    /** The instruments' sample files that play now and that a project file cannot hold, as a Spanish sentence
        that names them; empty when there are none. */
    juce::String leftOutOfProjectFile();
    bool loadSample (int instrument, const juce::File& file, juce::String& error);
    juce::var nativeCommand (const juce::String& command, const juce::var& data, int64_t requestEpoch);
    void applyPendingWebProject();
    bool applyWebProject (const juce::var& document, juce::String& error, bool keepQueue);
    void editProject (const std::function<void (tembrel::Project&)>& mutation);
    juce::String statusText();

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    // The parts, constructed in this order.
    tembrel::SessionLocks locks;
    tembrel::ProjectEdits edits;
    tembrel::SampleStore samples;
    tembrel::AudioEngine engine;
    tembrel::WebBridge bridge;

private:
    /** restoreStateChunk; `writable`, when given, is `data` itself, free to be changed. */
    bool restoreChunk (const void* data, int sizeInBytes, char* writable, juce::String& error);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TembrelProcessor)
};
