#include "ResourceProvider.h"

namespace tembrel::webui
{
namespace
{
    juce::String entryNameFor (const juce::String& path)
    {
        auto name = juce::URL::removeEscapeChars (path.upToFirstOccurrenceOf ("?", false, false));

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
