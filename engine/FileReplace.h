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
    temporary file beside the target, which is flushed to the disk and then renamed over it. The temporary
    name is short and of fixed length, so every name the file system takes for the target can be written.
    A symbolic link is followed, so the file it points at gets the new content and the link stays; a folder,
    a FIFO or a device is refused and left alone. After a successful write, temporary files that an earlier,
    interrupted write of the same file left behind are removed.

    On failure, `why` (when given) receives a Spanish clause without capital or final stop saying which file
    could not be written, why (a full disk, a read-only disk, a missing folder...) and that the previous file,
    if there was one, is as it was: "no se pudo escribir «a.json» en /x: no queda espacio en el disco; el
    archivo anterior no se ha modificado". */
FileReplaceResult replaceFileWithBytes (const juce::File& target, const void* data, size_t size,
                                        juce::String* why = nullptr);

} // namespace tembrel
