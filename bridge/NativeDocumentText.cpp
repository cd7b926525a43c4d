#include "NativeDocumentText.h"

#include "../engine/JsonText.h"
#include "../engine/LargePages.h"
#include "../engine/NestingLimits.h"
#include "../engine/SharedBytes.h"
#include "Base64Decoding.h"
#include "WebDocumentKeys.h"
#include "WebDocumentReading.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace
{
/** Texts shorter than this are read into the document as texts: a sample's file is hundreds of them. */
constexpr size_t longText = 65536;

/** A text left in the buffer, and the record whose base64 text it is. */
struct TextLeft
{
    juce::var standIn;
    char* text = nullptr;
    size_t size = 0;
    juce::DynamicObject* record = nullptr;
};

/** Finds the record of every text left, false when a text is not a sample record's base64 text. */
bool findRecords (const juce::var& document, std::vector<TextLeft>& texts)
{
    const auto& k = tembrel::webKeys();
    std::unordered_map<juce::DynamicObject*, TextLeft*> byStandIn;
    for (auto& text : texts)
        byStandIn.emplace (text.standIn.getDynamicObject(), &text);

    const auto* samples = tembrel::findMember (document, "samples");
    if (const auto* records = samples != nullptr ? samples->getArray() : nullptr)
        for (const auto& record : *records)
            if (const auto* base64 = tembrel::findMember (record, k.base64))
                if (const auto found = byStandIn.find (base64->getDynamicObject()); found != byStandIn.end())
                    found->second->record = record.getDynamicObject();

    return std::all_of (texts.begin(), texts.end(), [] (const TextLeft& t) { return t.record != nullptr; });
}

/** The record's file from its text: the bytes when the text is their one base64 text, else the text itself. */
void takeFile (const TextLeft& text)
{
    const auto& k = tembrel::webKeys();
    if (tembrel::isCanonicalBase64 (text.text, text.size))
    {
        tembrel::SharedBytes::Ptr bytes (new tembrel::SharedBytes());
        if (tembrel::decodeBase64 (text.text, text.size, bytes->bytes))
        {
            text.record->removeProperty (k.base64);
            text.record->setProperty (k.file, juce::var (bytes.get()));
            return;
        }
    }
    text.record->setProperty (k.base64, juce::String::fromUTF8 (text.text, (int) text.size));
}
} // namespace

bool tembrel::parseNativeDocumentText (char* utf8, size_t size, juce::var& document, juce::String& error)
{
    std::vector<TextLeft> texts;
    const LongTexts longTexts{longText, [&texts] (char* text, size_t textSize)
                              {
                                  juce::var standIn (new juce::DynamicObject());
                                  texts.push_back ({standIn, text, textSize, nullptr});
                                  return standIn;
                              }};
    if (!parseJsonText (utf8, size, document, error, maxNesting, longTexts))
        return false;
    if (texts.empty())
        return true;

    // A long text anywhere else (the page's own members, a document that is no native one) is read again,
    // with every text as a text.
    if (!findRecords (document, texts))
    {
        document = juce::var();
        return parseJsonLimited (utf8, size, document, error);
    }

    // The texts were found in the order they lie in.
    auto* readTo = utf8;
    for (const auto& text : texts)
    {
        givePagesBack (readTo, text.text);
        readTo = text.text + text.size;
    }
    givePagesBack (readTo, utf8 + size);

    for (const auto& text : texts)
    {
        takeFile (text);
        givePagesBack (text.text, text.text + text.size);
    }
    return true;
}
