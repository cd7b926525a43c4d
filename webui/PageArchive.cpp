/*
 * Hands out the page archive compiled into the program, and tags any archive bytes with a 32-bit
 * FNV-1a hash in hexadecimal.
 */
#include "PageArchive.h"

#include "WebUIData.h"

#include <cstdint>

namespace tembrel::webui
{
ArchiveBytes embeddedPageArchive() noexcept
{
    return {WebUIData::WebUI_zip, static_cast<size_t> (WebUIData::WebUI_zipSize)};
}

juce::String archiveTag (ArchiveBytes archive)
{
    uint32_t hash = 0x811C9DC5u;
    const auto* bytes = static_cast<const uint8_t*> (archive.data);

    for (size_t i = 0; i < archive.size; ++i)
    {
        // XOR before multiply is the FNV-1a order.
        hash ^= bytes[i];
        hash *= 0x01000193u;
    }

    return juce::String::toHexString (static_cast<juce::int64> (hash));
}
} // namespace tembrel::webui
