#pragma once

#include <juce_core/juce_core.h>

namespace tembrel
{
enum class FileReplaceResult
{
    written,
    cannotOpen,  // the file beside the target could not be created
    writeFailed  // not every byte reached the disk
};

/** Writes the bytes to a temporary file beside the target and moves it over the target only when every
    byte was written, so a failed save or export never damages the user's previous file. */
FileReplaceResult replaceFileWithBytes (const juce::File& target, const void* data, size_t size);

} // namespace tembrel
