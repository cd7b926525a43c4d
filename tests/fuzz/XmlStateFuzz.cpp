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
    {
        auto xml = juce::parseXML (text);

        // The document's element read apart must give what JUCE's parser gives for it.
        std::string terminated (reinterpret_cast<const char*> (data + 1), size - 1);
        terminated += '\0';
        juce::String rest;
        tembrel::XmlTextSpan span;
        juce::MemoryBlock block;
        if (xml != nullptr &&
            tembrel::vouchedXmlTextApart (terminated.data(), terminated.size(), "NativeWebDocument", rest, span) &&
            span.found && tembrel::readXmlTextBlock (terminated.data() + span.start, span.end - span.start, block))
        {
            auto* element = xml->getChildByName ("NativeWebDocument");
            const auto apart =
                juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
            if (element == nullptr || element->getAllSubText() != apart)
                __builtin_trap();
            // Read in its own bytes, the block gives the same characters.
            std::string inPlace (terminated, span.start, span.end - span.start);
            size_t length = 0;
            if (!tembrel::readXmlTextBlockInPlace (inPlace.data(), inPlace.size(), length) ||
                inPlace.compare (0, length, static_cast<const char*> (block.getData()), block.getSize()) != 0)
                __builtin_trap();
            auto without = juce::parseXML (rest);
            if (without == nullptr || without->getChildByName ("NativeWebDocument") == nullptr)
                __builtin_trap();
        }
    }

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

    // The second bit: the chunk is given to the restore to read in its own bytes, as the engine host does.
    auto& processor = tembrel::fuzz::reusedProcessor();
    juce::String error;
    if ((data[0] & 2) != 0)
        processor.restoreStateChunkInPlace (chunk.getData(), (int) chunk.getSize(), error);
    else
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    processor.handleUpdateNowIfNeeded();
    return 0;
}
