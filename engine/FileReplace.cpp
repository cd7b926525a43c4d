#include "FileReplace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tembrel
{
namespace
{
    /** The file a path finally names, following symbolic links (a chain of them, but not a loop). */
    juce::File followLinks (juce::File file)
    {
        for (int hops = 0; hops < 40 && file.isSymbolicLink(); ++hops)
            file = file.getLinkedTarget();
        return file;
    }

    /** Temporary files are named ".<name>_temp<hex><extension>" beside the target. */
    juce::String temporaryPrefix (const juce::File& target)
    {
        return "." + target.getFileNameWithoutExtension() + "_temp";
    }

    bool isTemporaryNameOf (const juce::String& name, const juce::File& target)
    {
        const auto prefix = temporaryPrefix (target);
        const auto extension = target.getFileExtension();
        if (! name.startsWith (prefix) || ! name.endsWith (extension))
            return false;
        const auto middle = name.substring (prefix.length(), name.length() - extension.length());
        return middle.length() >= 1 && middle.length() <= 8 && middle.containsOnly ("0123456789abcdef");
    }

    void removeLeftoverTemporaries (const juce::File& target)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*", juce::File::findFiles))
        {
            const auto& file = entry.getFile();
            if (isTemporaryNameOf (file.getFileName(), target) && ! file.isSymbolicLink())
                file.deleteFile();
        }
    }

    bool writeAll (int descriptor, const char* bytes, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (descriptor, bytes, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            bytes += written;
            size -= (size_t) written;
        }
        return true;
    }
} // namespace

FileReplaceResult replaceFileWithBytes (const juce::File& target, const void* data, size_t size)
{
    const auto destination = followLinks (target);
    const auto path = destination.getFullPathName();

    // Only a regular file is replaced: a folder would be deleted, and a FIFO or device is nothing to save into.
    mode_t mode = 0666;
    struct stat existing
    {
    };
    const bool replacing = ::stat (path.toRawUTF8(), &existing) == 0;
    if (replacing)
    {
        if (! S_ISREG (existing.st_mode))
            return FileReplaceResult::cannotOpen;
        mode = existing.st_mode & 07777;
    }

    juce::File temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt)
    {
        temporary = destination.getSiblingFile (temporaryPrefix (destination)
                                                + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
                                                + destination.getFileExtension());
        descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (descriptor < 0 && errno != EEXIST)
            return FileReplaceResult::cannotOpen;
    }
    if (descriptor < 0)
        return FileReplaceResult::cannotOpen;

    // The old file keeps its permissions; the process's umask applies only to a new one.
    bool ok = (! replacing || ::fchmod (descriptor, mode) == 0)
              && writeAll (descriptor, static_cast<const char*> (data), size) && ::fsync (descriptor) == 0;
    ok = (::close (descriptor) == 0) && ok;
    ok = ok && ::rename (temporary.getFullPathName().toRawUTF8(), path.toRawUTF8()) == 0;
    if (! ok)
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return FileReplaceResult::writeFailed;
    }

    // The rename itself reaches the disk with the folder.
    const int folder = ::open (destination.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }

    removeLeftoverTemporaries (destination);
    return FileReplaceResult::written;
}

} // namespace tembrel
