/*
 * Throws Refusal carrying UTF-8 text, and reads any exception back as page text.
 */
#include "Refusal.h"

namespace tembrel
{
void refuse (const char* utf8Text) { throw Refusal (utf8Text); }

void refuse (const juce::String& text) { throw Refusal (text.toStdString()); }

juce::String refusalText (const std::exception& e) { return juce::String::fromUTF8 (e.what()); }
} // namespace tembrel
