#include "FileReplace.h"

namespace tembrel
{
FileReplaceResult replaceFileWithBytes (const juce::File& target, const void* data, size_t size)
{
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile(), 32768);
        if (! out.openedOk())
            return FileReplaceResult::cannotOpen;
        out.write (data, size);
        out.flush();
        if (out.getStatus().failed())
            return FileReplaceResult::writeFailed;
    }
    // The stream does not report a short write (a full disk or a file size limit): compare sizes.
    if (temp.getFile().getSize() != (juce::int64) size)
        return FileReplaceResult::writeFailed;

    return temp.overwriteTargetFileWithTemporary() ? FileReplaceResult::written : FileReplaceResult::writeFailed;
}

} // namespace tembrel
