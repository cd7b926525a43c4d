#pragma once

#include "plugin/TembrelProcessor.h"
#include "webview/component/WebBrowserComponent.h"

#include <optional>

namespace tembrel::sampleImport
{
/** The largest body the page may send: the largest file the engine's bank takes. */
constexpr std::size_t maxBodySize = WebBridge::maxSampleFileBytes;

/** Answers one of the page's POST requests. "/import?assetId=…&name=…&targetInst=…&epoch=…" with an audio file as
    its body puts the file into the engine's sample bank, as "bankPut" with its base64 text would: the same
    checks, the same refusals, the same epoch test. The answer is the page link's reply, as JSON:
    {"ok": true, "value": …} or {"ok": false, "error": "<the refusal>"}. A body over the limit reads as empty,
    which the bank refuses as too large. Any other address gets nothing (404). */
std::optional<web::WebBrowserComponent::Resource> answer (TembrelProcessor& processor, const juce::String& path,
                                                          const web::WebBrowserComponent::RequestBody& body);
} // namespace tembrel::sampleImport
