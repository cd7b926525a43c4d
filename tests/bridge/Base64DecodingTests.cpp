#include "bridge/Base64Decoding.h"

#include <gtest/gtest.h>

#include <vector>

// The bank's base64 decoder takes what JUCE's decoder takes, with the same bytes, and refuses the rest;
// so does the decoder that works in the text's own buffer.
TEST (Base64Decoding, AcceptsAndDecodesExactlyAsJuce)
{
    juce::StringArray texts = {
        "",
        "QQ==",
        "QUI=",
        "QUJD",
        "QUJDRA==",
        "/+/+",
        "AAAA////",
        "QQ=A",     // "=" third: one byte, the fourth character ignored
        "QUI=QUJD", // a padded group in the middle
        "Q===",
        "====",
        "=QUJ",
        "QUJ",
        "QUJDR",
        "QU JD",
        "QUJD\n",
        "QUJ-",
        "QUJ_",
        "QUJ@",
        juce::String::fromUTF8 (u8"QUJñ"),
        juce::String::fromUTF8 (u8"QUñ="),
    };
    juce::Random random (7);
    for (int length : {1, 2, 3, 100, 4097})
    {
        juce::MemoryBlock bytes ((size_t) length);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        texts.add (juce::Base64::toBase64 (bytes.getData(), bytes.getSize()));
    }

    for (const auto& text : texts)
    {
        juce::MemoryOutputStream expected;
        const auto jucePasses = juce::Base64::convertFromBase64 (expected, text);
        tembrel::LargeVector<uint8_t> decoded;
        ASSERT_EQ (tembrel::decodeBase64 (text, decoded), jucePasses) << text;
        std::vector<char> inPlace (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8());
        size_t inPlaceLength = 0;
        ASSERT_EQ (tembrel::decodeBase64InPlace (inPlace.data(), inPlace.size(), inPlaceLength), jucePasses) << text;
        if (jucePasses)
        {
            const auto* bytes = static_cast<const uint8_t*> (expected.getData());
            const std::vector<uint8_t> expectedBytes (bytes, bytes + expected.getDataSize());
            EXPECT_EQ (std::vector<uint8_t> (decoded.begin(), decoded.end()), expectedBytes) << text;
            EXPECT_EQ (std::vector<uint8_t> (inPlace.begin(), inPlace.begin() + (ptrdiff_t) inPlaceLength),
                       expectedBytes)
                << text;
        }
    }
}
