#include "FileReplace.h"

#include <cerrno>
#include <cstring>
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

    /** Temporary files are named ".<tag>-<random>.tmp" beside the target: 22 bytes whatever the target's name,
        so a target of the longest name the file system takes still gets one. The tag is the 32-bit FNV-1a hash of
        the target's name (UTF-8), so the leftovers of an interrupted write of this file can be told apart from
        those of other files; both parts are eight lower-case hexadecimal digits. */
    juce::String nameTag (const juce::File& target)
    {
        uint32_t hash = 0x811c9dc5u;
        const auto name = target.getFileName(); // kept: the loop reads its UTF-8 bytes
        for (auto* c = name.toRawUTF8(); *c != 0; ++c)
            hash = (hash ^ (uint8_t) *c) * 0x01000193u;
        return juce::String::toHexString ((juce::int64) hash).paddedLeft ('0', 8);
    }

    juce::String temporaryName (const juce::File& target)
    {
        const auto random = (uint32_t) juce::Random::getSystemRandom().nextInt();
        return "." + nameTag (target) + "-" + juce::String::toHexString ((juce::int64) random).paddedLeft ('0', 8) +
               ".tmp";
    }

    bool isHex (const juce::String& text, int minLength, int maxLength)
    {
        return text.length() >= minLength && text.length() <= maxLength && text.containsOnly ("0123456789abcdef");
    }

    /** A temporary file of the target's: of the present form, or of the form that earlier versions wrote,
        ".<name without extension>_temp<1 to 8 hex digits><extension>". */
    bool isTemporaryNameOf (const juce::String& name, const juce::File& target)
    {
        const auto tag = "." + nameTag (target) + "-";
        if (name.startsWith (tag) && name.endsWith (".tmp") && name.length() == 22)
            return isHex (name.substring (tag.length(), name.length() - 4), 8, 8);

        const auto prefix = "." + target.getFileNameWithoutExtension() + "_temp";
        const auto extension = target.getFileExtension();
        if (!name.startsWith (prefix) || !name.endsWith (extension))
            return false;
        return isHex (name.substring (prefix.length(), name.length() - extension.length()), 1, 8);
    }

    /** What the user reads for a failed system call's error number. */
    juce::String reasonText (int error)
    {
        switch (error)
        {
            case ENOSPC:
            case EDQUOT:
                return juce::String::fromUTF8 ("no queda espacio en el disco");
            case EFBIG:
                return juce::String::fromUTF8 ("el archivo supera el tamaño que admite el disco");
            case EROFS:
                return juce::String::fromUTF8 ("el disco es de solo lectura");
            case EACCES:
            case EPERM:
                return juce::String::fromUTF8 ("no hay permiso para escribir en esa carpeta");
            case ENOENT:
                return juce::String::fromUTF8 ("la carpeta no existe");
            case ENOTDIR:
                return juce::String::fromUTF8 ("una parte de la ruta no es una carpeta");
            case ENAMETOOLONG:
                return juce::String::fromUTF8 ("el nombre es demasiado largo para el disco");
            case EIO:
                return juce::String::fromUTF8 ("el disco ha dado un error de lectura o escritura");
            default:
                return juce::String::fromUTF8 ("error del sistema ") + juce::String (error) + " (" +
                       juce::String::fromUTF8 (std::strerror (error)) + ")";
        }
    }

    juce::String failureText (const juce::File& target, const juce::String& reason, bool previousKept)
    {
        return juce::String::fromUTF8 ("no se pudo escribir «") + target.getFileName() +
               juce::String::fromUTF8 ("» en ") + target.getParentDirectory().getFullPathName() + ": " + reason +
               juce::String::fromUTF8 (previousKept ? "; el archivo anterior no se ha modificado"
                                                    : "; no se ha creado ningún archivo");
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

FileReplaceResult replaceFileWithBytes (const juce::File& target, const void* data, size_t size, juce::String* why)
{
    const auto destination = followLinks (target);
    const auto path = destination.getFullPathName();

    // Only a regular file is replaced: a folder would be deleted, and a FIFO or device is nothing to save into.
    mode_t mode = 0666;
    struct stat existing
    {
    };
    const bool replacing = ::stat (path.toRawUTF8(), &existing) == 0;
    const auto fail = [&] (FileReplaceResult result, const juce::String& reason)
    {
        if (why != nullptr)
            *why = failureText (destination, reason, replacing);
        return result;
    };
    if (replacing)
    {
        if (! S_ISREG (existing.st_mode))
        {
            if (why != nullptr)
                *why = juce::String::fromUTF8 ("no se pudo escribir «") + destination.getFileName() +
                       juce::String::fromUTF8 ("»: no es un archivo, sino una carpeta u otro elemento del sistema; "
                                               "no se ha modificado");
            return FileReplaceResult::cannotOpen;
        }
        mode = existing.st_mode & 07777;
    }

    juce::File temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt)
    {
        temporary = destination.getSiblingFile (temporaryName (destination));
        descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (descriptor < 0 && errno != EEXIST)
            return fail (FileReplaceResult::cannotOpen, reasonText (errno));
    }
    if (descriptor < 0)
        return fail (FileReplaceResult::cannotOpen, reasonText (EEXIST));

    // The old file keeps its permissions; the process's umask applies only to a new one. The first error number
    // is the one that says why.
    int error = 0;
    const auto step = [&error] (bool ok)
    {
        if (!ok && error == 0)
            error = errno != 0 ? errno : EIO;
        return ok;
    };
    errno = 0;
    bool ok = step (!replacing || ::fchmod (descriptor, mode) == 0) &&
              step (writeAll (descriptor, static_cast<const char*> (data), size)) && step (::fsync (descriptor) == 0);
    ok = step (::close (descriptor) == 0) && ok;
    ok = ok && step (::rename (temporary.getFullPathName().toRawUTF8(), path.toRawUTF8()) == 0);
    if (! ok)
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return fail (FileReplaceResult::writeFailed, reasonText (error));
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
