#pragma once

#include "PageArchive.h"
#include "webview/component/WebBrowserComponent.h"

#include <optional>

namespace tembrel::webui
{
/** Answers one request of the web view from a page archive. path is the address after the root's host: it
    starts with "/" and may carry a query, which is ignored. Anything outside the archive's files, or a name
    that could climb out of it, gets no resource. */
std::optional<tembrel::web::WebBrowserComponent::Resource> serveResource (const juce::String& path,
                                                                          ArchiveBytes archive);

/** The content type of a page file, chosen by how its name ends (case-sensitive). */
juce::String mimeTypeFor (const juce::String& entryName);
} // namespace tembrel::webui
