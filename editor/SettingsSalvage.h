#pragma once

#include <juce_core/juce_core.h>

namespace tembrel
{
/** What a settings file that JUCE's reader refused still holds: the values whose elements are whole, read as JUCE's
    PropertiesFile reads them (an element's first child as single-line XML text, else its "val" attribute). A file
    whose tail was lost keeps every value written before the cut; a truncated, empty or garbage one, fewer or none. */
juce::StringPairArray salvageSettingsValues (const char* text, size_t size);

/** The name a damaged settings file is kept under, beside it: "<name>.ilegible-<yyyymmdd-hhmmss>". */
juce::File damagedSettingsCopy (const juce::File& settingsFile, juce::Time when);

/** The settings file that the standalone program could not read, after it was moved aside. */
struct DamagedSettings
{
    juce::File keptAs;            // where the damaged file now is; none when it could not be moved
    juce::StringPairArray values; // what it still held
};

/** Moves a settings file that could not be read aside (a rename: nothing is written, so it works on a full disk)
    and reads what it still holds. */
DamagedSettings keepDamagedSettings (const juce::File& settingsFile, juce::Time when);

} // namespace tembrel
