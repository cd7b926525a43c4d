#include "SettingsSalvage.h"

#include <cstring>

namespace
{
/** The end (one past '>') of the start tag that opens at `at`, skipping quoted attribute values; 0 when the text
    ends first. */
size_t endOfStartTag (const char* text, size_t size, size_t at)
{
    char quote = 0;
    for (size_t i = at; i < size; ++i)
    {
        const char c = text[i];
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return i + 1;
    }
    return 0;
}

const char* find (const char* from, const char* end, const char* what)
{
    const auto length = std::strlen (what);
    for (auto* p = from; p + length <= end; ++p)
    {
        p = static_cast<const char*> (std::memchr (p, what[0], (size_t) (end - p)));
        if (p == nullptr || p + length > end)
            return nullptr;
        if (std::memcmp (p, what, length) == 0)
            return p;
    }
    return nullptr;
}
} // namespace

juce::StringPairArray tembrel::salvageSettingsValues (const char* text, size_t size)
{
    juce::StringPairArray values;
    const char* const end = text + size;
    static constexpr const char* valueOpen = "<VALUE";
    static constexpr const char* valueClose = "</VALUE>";

    for (auto* p = find (text, end, valueOpen); p != nullptr; p = find (p, end, valueOpen))
    {
        const auto tagEnd = endOfStartTag (text, size, (size_t) (p - text));
        if (tagEnd == 0)
            break;
        const char* elementEnd = text + tagEnd;
        if (text[tagEnd - 2] != '/')
        {
            // An element with content (a value stored as XML) ends at its closing tag.
            const auto* close = find (elementEnd, end, valueClose);
            if (close == nullptr)
                break;
            elementEnd = close + std::strlen (valueClose);
        }

        // Each element is read by JUCE's parser alone: whole, or not at all.
        if (auto element = juce::parseXML (juce::String::fromUTF8 (p, (int) (elementEnd - p))))
        {
            const auto name = element->getStringAttribute ("name");
            if (name.isNotEmpty())
                values.set (name, element->getFirstChildElement() != nullptr
                                      ? element->getFirstChildElement()->toString (
                                            juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                      : element->getStringAttribute ("val"));
        }
        p = elementEnd;
    }
    return values;
}

juce::File tembrel::damagedSettingsCopy (const juce::File& settingsFile, juce::Time when)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".ilegible-" + when.formatted ("%Y%m%d-%H%M%S"));
}

tembrel::DamagedSettings tembrel::keepDamagedSettings (const juce::File& settingsFile, juce::Time when)
{
    DamagedSettings damaged;
    juce::MemoryBlock bytes;
    settingsFile.loadFileAsData (bytes);
    damaged.values = salvageSettingsValues (static_cast<const char*> (bytes.getData()), bytes.getSize());

    // A copy made earlier in the same second keeps its name; this one takes the next free one.
    auto copy = damagedSettingsCopy (settingsFile, when);
    for (int n = 2; copy.exists() && n < 100; ++n)
        copy = copy.getSiblingFile (damagedSettingsCopy (settingsFile, when).getFileName() + "-" + juce::String (n));
    if (!copy.exists() && settingsFile.moveFileTo (copy))
        damaged.keptAs = copy;
    return damaged;
}
