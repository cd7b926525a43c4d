/*
 * Keeps a sample's bytes shared through SharedBytes::Ptr, and keeps the received base64 text only
 * when it is not the bytes' canonical encoding. Otherwise the text is rebuilt on demand.
 * Comparisons use whatever form each side holds: text against text, text against bytes through
 * isBase64Of, or bytes against bytes with memcmp. The record helpers prefer a record's "file"
 * bytes member and fall back to its base64 text.
 */
#include "SampleFile.h"

#include "Base64Decoding.h"
#include "Base64Encoding.h"
#include "WebDocumentKeys.h"
#include "WebDocumentReading.h"

#include <cstring>

SampleFile::SampleFile (tembrel::SharedBytes::Ptr fileBytes) : bytes (std::move (fileBytes)) {}

bool SampleFile::fromText (const juce::String& text, SampleFile& file)
{
    tembrel::SharedBytes::Ptr decoded (new tembrel::SharedBytes());
    if (!tembrel::decodeBase64 (text, decoded->bytes))
        return false;
    file.bytes = decoded;
    // Canonical text is dropped because encodeBase64 rebuilds it exactly from the bytes.
    file.receivedText = tembrel::isCanonicalBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8()) ? juce::String() : text;
    return true;
}

const std::uint8_t* SampleFile::data() const noexcept { return bytes != nullptr ? bytes->bytes.data() : nullptr; }

std::size_t SampleFile::size() const noexcept { return bytes != nullptr ? bytes->bytes.size() : 0; }

juce::String SampleFile::text() const
{
    return receivedText.isNotEmpty() ? receivedText : tembrel::encodeBase64 (data(), size());
}

int64_t SampleFile::textLength() const noexcept
{
    // The text is ASCII: its bytes are its characters.
    return receivedText.isNotEmpty() ? (int64_t) receivedText.getNumBytesAsUTF8() : (int64_t) (size() + 2) / 3 * 4;
}

bool SampleFile::hasText (const juce::String& other) const
{
    if (receivedText.isNotEmpty())
        return receivedText == other;
    return tembrel::isBase64Of (other.toRawUTF8(), other.getNumBytesAsUTF8(), data(), size());
}

bool SampleFile::sameText (const SampleFile& other) const
{
    if (receivedText.isNotEmpty())
        return other.hasText (receivedText);
    if (other.receivedText.isNotEmpty())
        return hasText (other.receivedText);
    // Neither side kept text, so both texts are the canonical encodings and equal bytes mean equal
    // text.
    return size() == other.size() && (size() == 0 || std::memcmp (data(), other.data(), size()) == 0);
}

tembrel::SharedBytes* SampleFile::bytesOf (const juce::var& record)
{
    const auto* file = tembrel::findMember (record, tembrel::webKeys().file);
    // Null also when the member holds an object of another type.
    return file != nullptr ? dynamic_cast<tembrel::SharedBytes*> (file->getObject()) : nullptr;
}

bool SampleFile::isFileOf (const juce::var& record) const
{
    if (auto* fileBytes = bytesOf (record))
        return sameText (SampleFile (fileBytes));
    return hasText (tembrel::getText (record, tembrel::webKeys().base64));
}

int64_t SampleFile::textLengthOf (const juce::var& record)
{
    if (auto* fileBytes = bytesOf (record))
        return SampleFile (fileBytes).textLength();
    // Base64 is ASCII, so this character count equals its byte count.
    return tembrel::getText (record, tembrel::webKeys().base64).length();
}
