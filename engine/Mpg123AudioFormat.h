#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tembrel
{
/** Reads MP3 files through the system's libmpg123, a maintained decoder that is fuzzed upstream, in place
    of JUCE's own MP3 decoder (which writes out of bounds on some damaged files). Reading only. */
class Mpg123AudioFormat final : public juce::AudioFormat
{
public:
    Mpg123AudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    /** A reader when the stream holds MPEG audio that libmpg123 can decode to its end; null otherwise
        (the stream is then deleted only when deleteStreamIfOpeningFails is true). */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
};

} // namespace tembrel
