#include "TembrelProcessor.h"

// Host state save and restore.

void TembrelProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void TembrelProcessor::setStateInformation (const void*, int)
{
}

void TembrelProcessor::handleAsyncUpdate()
{
}
