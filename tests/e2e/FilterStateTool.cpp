// Seeds and checks the standalone program's saved state ("filterState" in its settings file).
//   filterstate-tool seed <settings file>   writes a state whose song differs from the default groove
//   filterstate-tool check <settings file>  restores the saved state into a fresh processor and checks the song

#include "support/ProcessorFixture.h"

#include <iostream>

namespace
{
// check compares the restored tempo with this exact value, so seed and check must share it.
constexpr double seededTempo = 137.0;

// Both verbs open the file with the same XML options, so check reads back what seed stored.
juce::PropertiesFile openSettings (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return juce::PropertiesFile (file, options);
}

// Edits a fresh processor's project, stores its state as base64 under "filterState", and returns 0
// when saving succeeds and 1 when it fails.
int seed (const juce::File& file)
{
    auto processor = tembrel::test::makeStandaloneProcessor();
    processor->editProject ([] (tembrel::Project& p)
                            {
                                p.bpm = seededTempo;
                                p.lanes[3].mute = true;
                                p.lanes[0].steps[1].on = true;
                                p.lanes[0].steps[1].velocity = 111;
                            });
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    // The folder is made first, so saving to a path in a new folder does not fail.
    file.getParentDirectory().createDirectory();
    auto settings = openSettings (file);
    settings.setValue ("filterState", state.toBase64Encoding());
    return settings.saveIfNeeded() ? 0 : 1;
}

int check (const juce::File& file)
{
    auto settings = openSettings (file);
    juce::MemoryBlock state;
    // A missing or undecodable value ends with exit code 1 before any processor is made.
    if (! state.fromBase64Encoding (settings.getValue ("filterState")))
    {
        std::cerr << "no filterState in " << file.getFullPathName() << "\n";
        return 1;
    }

    auto processor = tembrel::test::makeStandaloneProcessor();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    // The snapshot is taken after restoring, so it shows the restored project.
    const auto project = processor->edits.snapshot();

    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    // For information only: state that is not XML, or that lacks the NativeWebDocument child, is
    // reported as the lane format, and the result does not depend on this line.
    std::cout << "saved state " << (xml != nullptr && xml->getChildByName ("NativeWebDocument") != nullptr ? "carries the page's song" : "is the lane format") << "\n";

    // Every seeded edit must come back, the epoch must read 1, and lane 19 must be enabled while
    // lane 20 is not.
    const bool same = processor->bridge.epoch.load() == 1 && project->bpm == seededTempo && project->lanes[3].mute
                      && project->lanes[0].steps[1].on && project->lanes[0].steps[1].velocity == 111
                      && project->lanes[19].enabled && ! project->lanes[20].enabled;
    std::cout << (same ? "same song" : "different song") << ": tempo " << project->bpm << "\n";
    return same ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc != 3)
        return 2;
    const juce::String verb (argv[1]);
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    // A wrong argument count or an unknown verb gives exit code 2, apart from the 0 or 1 that each
    // verb returns.
    return verb == "seed" ? seed (file) : verb == "check" ? check (file) : 2;
}
