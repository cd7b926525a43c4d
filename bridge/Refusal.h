#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace tembrel
{
/** A refused document or command; what() is the Spanish sentence for the page, in UTF-8. */
struct Refusal : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void refuse (const char* utf8Text);
[[noreturn]] void refuse (const juce::String& text);

/** The text of a refusal (or of any exception) as the page shows it. */
juce::String refusalText (const std::exception& e);

} // namespace tembrel
