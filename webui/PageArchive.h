#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tembrel::webui
{
/** A read-only block of archive bytes; the bytes are not owned. */
struct ArchiveBytes
{
    const void* data = nullptr;
    size_t size = 0;
};

/** The page archive built into the program. */
ArchiveBytes embeddedPageArchive() noexcept;

/** 32-bit FNV-1a of every byte, as lower-case hexadecimal without leading zeros. The page address carries it,
    so every different archive gets a different address. */
juce::String archiveTag (ArchiveBytes archive);
} // namespace tembrel::webui
