// Audio file bytes through the sample bank's decoding (every registered format, MP3 included).
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    auto* record = new juce::DynamicObject();
    static int next = 0;
    record->setProperty ("assetId", "fuzz-" + juce::String (++next));
    record->setProperty ("base64", juce::Base64::toBase64 (data, size));
    juce::String error;
    tembrel::fuzz::reusedProcessor (100).bridge.addWebSample (juce::var (record), error);
    return 0;
}
