// The host's state chunk, and XML text through the guard and JUCE's parser. The first byte chooses whether
// the rest is framed as a chunk by the harness (length and NUL added) or taken as a raw chunk.
#include "FuzzSupport.h"

#include "engine/XmlGuard.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    juce::String text;
    if (tembrel::vouchedXmlText (data + 1, size - 1, text))
        (void) juce::parseXML (text);

    juce::MemoryBlock chunk;
    if ((data[0] & 1) != 0)
    {
        juce::MemoryOutputStream out (chunk, false);
        out.write ("VC2!", 4);
        out.writeInt ((int) size);
        out.write (data + 1, size - 1);
        out.writeByte (0);
    }
    else
        chunk.append (data + 1, size - 1);

    auto& processor = tembrel::fuzz::reusedProcessor();
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    processor.handleUpdateNowIfNeeded();
    return 0;
}
