#pragma once

#include <juce_core/juce_core.h>

#include <vector>

#include <sys/types.h>

namespace tembrel::test
{
/** The running processes whose parent is `parent` and whose name (as /proc/<pid>/stat shows it, at most 15
    characters) starts with `name`. */
inline std::vector<pid_t> childProcesses (pid_t parent, const juce::String& name)
{
    std::vector<pid_t> found;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false, "[0-9]*"))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto comm = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        // A zombie has ended: only its exit status waits to be collected.
        if (fields.size() > 2 && fields[2].getIntValue() == parent && comm.startsWith (name) && fields[0] != "Z")
            found.push_back (entry.getFileName().getIntValue());
    }
    return found;
}
} // namespace tembrel::test
