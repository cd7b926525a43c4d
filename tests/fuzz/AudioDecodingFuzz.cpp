// Audio file bytes through the sample bank's decoding (every registered format, MP3 included), by both roads a file
// takes into the bank: as bytes, the way an import's request body arrives, and as base64 text, the way a song's
// samples and the page's other requests bring it. Two processors that have taken the same files take each road;
// the same file must get the same answer on both.
#include "FuzzSupport.h"

#include "bridge/WebDocumentKeys.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    static int next = 0;
    const auto assetId = "fuzz-" + juce::String (++next);
    const auto& k = tembrel::webKeys();

    tembrel::SharedBytes::Ptr file = new tembrel::SharedBytes();
    file->bytes.assign (data, data + size);
    auto* asBytes = new juce::DynamicObject();
    asBytes->setProperty (k.assetId, assetId);
    asBytes->setProperty (k.file, juce::var (file.get()));
    juce::String bytesError;
    const auto bytesTaken =
        tembrel::fuzz::reusedProcessor<0> (100).bridge.addWebSample (juce::var (asBytes), bytesError);

    auto* asText = new juce::DynamicObject();
    asText->setProperty (k.assetId, assetId);
    asText->setProperty (k.base64, juce::Base64::toBase64 (data, size));
    juce::String textError;
    const auto textTaken = tembrel::fuzz::reusedProcessor<1> (100).bridge.addWebSample (juce::var (asText), textError);

    if (bytesTaken != textTaken || bytesError != textError)
    {
        std::fprintf (stderr, "AudioDecoding: as bytes %s (%s), as text %s (%s)\n", bytesTaken ? "taken" : "refused",
                      bytesError.toRawUTF8(), textTaken ? "taken" : "refused", textError.toRawUTF8());
        std::abort();
    }
    return 0;
}
