#include "ResourceProvider.h"

namespace tembrel::webui
{
namespace
{
    /** Whether decoding the escapes of `path` gives a NUL byte, the end of any name that holds it: the same
        left-to-right reading as juce::URL::removeEscapeChars, so "%2500" is a literal "%00", not a NUL. */
    bool decodesToNul (const juce::String& path)
    {
        for (auto p = path.getCharPointer(); !p.isEmpty(); ++p)
        {
            if (*p != '%')
                continue;
            const auto high = juce::CharacterFunctions::getHexDigitValue (p[1]);
            const auto low = high < 0 ? -1 : juce::CharacterFunctions::getHexDigitValue (p[2]);
            if (high < 0 || low < 0)
                continue;
            if (high == 0 && low == 0)
                return true;
            p += 2;
        }
        return false;
    }

    juce::String entryNameFor (const juce::String& path)
    {
        const auto escaped = path.upToFirstOccurrenceOf ("?", false, false);

        // A decoded NUL would cut the name short ("/index.html%00.js" read as "/index.html").
        if (decodesToNul (escaped))
            return {};

        auto name = juce::URL::removeEscapeChars (escaped);

        if (name == "/")
            name = "/index.html";

        if (!name.startsWith ("/") || name.contains ("..") || name.containsChar ('\\'))
            return {};

        // Folders are never files, whatever the archive lists.
        if (name.endsWithChar ('/'))
            return {};

        return name.substring (1);
    }
} // namespace

juce::String mimeTypeFor (const juce::String& entryName)
{
    if (entryName.endsWith (".html"))
        return "text/html; charset=utf-8";
    if (entryName.endsWith (".js"))
        return "application/javascript; charset=utf-8";
    if (entryName.endsWith (".css"))
        return "text/css; charset=utf-8";
    if (entryName.endsWith (".webp"))
        return "image/webp";
    if (entryName.endsWith (".json"))
        return "application/json";
    return "application/octet-stream";
}

std::optional<tembrel::web::WebBrowserComponent::Resource> serveResource (const juce::String& path,
                                                                          ArchiveBytes archive)
{
    const auto name = entryNameFor (path);

    if (name.isEmpty() || archive.data == nullptr)
        return std::nullopt;

    juce::MemoryInputStream archiveStream (archive.data, archive.size, false);
    juce::ZipFile zip (archiveStream);
    const auto index = zip.getIndexOfFileName (name, false);

    if (index < 0)
        return std::nullopt;

    std::unique_ptr<juce::InputStream> entry (zip.createStreamForEntry (index));

    if (entry == nullptr)
        return std::nullopt;

    juce::MemoryBlock bytes;
    entry->readIntoMemoryBlock (bytes);

    // A damaged entry inflates short: serve nothing rather than a cut file.
    if (static_cast<juce::int64> (bytes.getSize()) != zip.getEntry (index)->uncompressedSize)
        return std::nullopt;

    tembrel::web::WebBrowserComponent::Resource resource;
    const auto* first = static_cast<const std::byte*> (bytes.getData());
    resource.data.assign (first, first + bytes.getSize());
    resource.mimeType = mimeTypeFor (name);
    return resource;
}
} // namespace tembrel::webui
