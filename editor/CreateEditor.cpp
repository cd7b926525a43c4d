#include "TembrelEditor.h"

// Defined here rather than with the processor, so that the engine never includes the editor.
juce::AudioProcessorEditor* TembrelProcessor::createEditor() { return new TembrelEditor (*this); }
