#pragma once

#include <juce_core/juce_core.h>

namespace tembrel
{
/** The standalone program's settings file as JUCE's PropertiesFile writes it (XML, a "PROPERTIES" root of "VALUE"
    elements; a value that reads as XML is stored as the element's child), so that JUCE reads it back unchanged. */
void writeSettingsText (juce::OutputStream& out, const juce::StringPairArray& values);

/** Writes the settings file whole or not at all (a temporary file beside it, flushed, then renamed over it).
    Empty on success; otherwise a Spanish sentence saying which file could not be written, and why. */
juce::String writeSettingsFile (const juce::File& file, const juce::StringPairArray& values);

/** Why a file could not be written into `folder` (`bytes` long), in Spanish, as far as the system tells: a folder
    that is missing or cannot be made, a read-only file system, no permission, no space left. */
juce::String writeFailureReason (const juce::File& folder, size_t bytes);

} // namespace tembrel
