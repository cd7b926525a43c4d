/*
 * Opens a path for reading only when it names a regular file, and reads such a file whole into
 * memory within a byte limit. On Linux, BSD and macOS the path is checked with stat, opened
 * without blocking, and checked again with fstat on the descriptor. The descriptor then goes to a
 * stream that reads with pread at its tracked position and closes it when destroyed. Elsewhere the
 * code relies on JUCE's existence check and stream. readRegularFile builds on openRegularFile and
 * loops over reads until the file is filled, emptying the block on any failure.
 */
#include "RegularFileStream.h"

#include "PositionedInputStream.h"

#include <limits>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tembrel
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
namespace
{
    /** Reads an already opened descriptor by absolute offsets; owns and closes it. */
    class DescriptorInputStream final : public PositionedInputStream
    {
    public:
        DescriptorInputStream (int descriptorToOwn, juce::int64 length)
            : PositionedInputStream (length), descriptor (descriptorToOwn)
        {
        }
        ~DescriptorInputStream () override { ::close (descriptor); }

        int read (void* destination, int bytes) override
        {
            if (bytes <= 0)
                return 0;

            // Retries only reads interrupted by a signal; any other error, or end of file, makes
            // read return zero.
            ssize_t got;
            do
                got = ::pread (descriptor, destination, (size_t) bytes, (off_t) position);
            while (got < 0 && errno == EINTR);

            if (got <= 0)
                return 0;
            position += got;
            return (int) got;
        }

    private:
        const int descriptor;
    };
} // namespace

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName ();
    struct stat info
    {
    };
    if (path.isEmpty () || ::stat (path.toRawUTF8 (), &info) != 0 || !S_ISREG (info.st_mode))
        return nullptr;

    // The path may have changed since the check: open without blocking and look at what was opened.
    const int descriptor = ::open (path.toRawUTF8 (), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    if (::fstat (descriptor, &info) != 0 || !S_ISREG (info.st_mode))
    {
        ::close (descriptor);
        return nullptr;
    }
    // The stream's length comes from the opened descriptor's fstat, not from the earlier stat of
    // the path.
    return std::make_unique<DescriptorInputStream> (descriptor, (juce::int64) info.st_size);
}
#else
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file)
{
    if (!file.existsAsFile ())
        return nullptr;
    return file.createInputStream ();
}
#endif

FileReadResult readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    data.reset();
    auto stream = openRegularFile (file);
    if (stream == nullptr)
        return FileReadResult::notReadable;

    const auto size = stream->getTotalLength();
    // The int limit keeps the read loop's int casts in range: a 3 GiB file is tooLarge even when
    // maxBytes is larger.
    if (size > maxBytes || size > std::numeric_limits<int>::max())
        return FileReadResult::tooLarge;

    data.setSize ((size_t) size);
    for (juce::int64 done = 0; done < size;)
    {
        const auto got = stream->read (static_cast<char*> (data.getData()) + done, (int) (size - done));
        // A read that returns nothing before size bytes have arrived, as when the file shrank
        // meanwhile, counts as notReadable and leaves data empty.
        if (got <= 0)
        {
            data.reset();
            return FileReadResult::notReadable;
        }
        done += got;
    }
    return FileReadResult::read;
}

} // namespace tembrel
