#include "TembrelProcessor.h"

// The audio callback. Until the engine is in place it only produces silence.

void TembrelProcessor::prepareToPlay (double sampleRate, int)
{
    audioSampleRate = sampleRate;
    audioRunning = false;
}

void TembrelProcessor::releaseResources()
{
    internalPlaying = false;
}

void TembrelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();
}
