/*
 * Gives the processor JUCE's generic editor, which builds its controls from the processor's
 * parameters; the caller owns the returned editor.
 */
#include "TembrelProcessor.h"

juce::AudioProcessorEditor* TembrelProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
