#pragma once

#include "../engine/SharedBytes.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** An audio file in the sample bank. The page and saved documents know it as base64 text, which the bank gives
    back exactly as received; it keeps the file's bytes (shared by every copy of the entry) and writes the text
    out when asked. Only a text that is not the bytes' own encoding (padding inside it, stray bits in its last
    characters), which some other writer may send, is kept as it came. */
class SampleFile
{
public:
    SampleFile() = default;

    /** The file received as bytes: its text is theirs. */
    explicit SampleFile (tembrel::SharedBytes::Ptr fileBytes);

    /** The file received as base64 text; false when the text does not decode. */
    static bool fromText (const juce::String& text, SampleFile& file);

    const std::uint8_t* data() const noexcept;
    std::size_t size() const noexcept;

    /** The base64 text, as received. */
    juce::String text() const;

    /** Its length in characters, without writing it out. */
    int64_t textLength() const noexcept;

    /** Whether the text is exactly this one. */
    bool hasText (const juce::String& other) const;

    /** Whether both have the same text. */
    bool sameText (const SampleFile& other) const;

    /** A sample record's file when it came as bytes (its "file" member: the request-body channel, a document
        read in place); null when it came as base64 text. */
    static tembrel::SharedBytes* bytesOf (const juce::var& record);

    /** Whether a sample record holds this file, as bytes or as text. */
    bool isFileOf (const juce::var& record) const;

    /** The length of a sample record's base64 text, also when it came as bytes. */
    static int64_t textLengthOf (const juce::var& record);

private:
    tembrel::SharedBytes::Ptr bytes;
    juce::String receivedText; // empty: the bytes' own encoding
};
