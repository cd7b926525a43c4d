#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tembrel
{
/** Opens a file for reading only when it is an existing regular file (following links), never blocking:
    a FIFO or a device named by a path from someone else's document would stall the calling thread.
    Returns null for anything else. */
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file);

enum class FileReadResult
{
    read,
    notReadable, // missing, not a regular file, or a read that came up short
    tooLarge     // more than the caller's limit; nothing was read
};

/** Reads a whole regular file (see openRegularFile) of at most `maxBytes` bytes into `data`. */
FileReadResult readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data);

} // namespace tembrel
