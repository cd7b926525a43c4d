#pragma once

#include <juce_core/juce_core.h>

namespace tembrel
{
enum class FileReplaceResult
{
    written,
    cannotOpen,  // the target is a folder or another non-file, or no file could be created beside it
    writeFailed  // not every byte reached the disk
};

/** Replaces the content of a file with the bytes, never leaving it half-written: the bytes go to a hidden
    temporary file beside the target, which is flushed to the disk and then renamed over it. A symbolic
    link is followed, so the file it points at gets the new content and the link stays; a folder, a FIFO
    or a device is refused and left alone. After a successful write, temporary files that an earlier,
    interrupted write of the same file left behind are removed. */
FileReplaceResult replaceFileWithBytes (const juce::File& target, const void* data, size_t size);

} // namespace tembrel
