/*
 * Builds a var holding a new DynamicObject and sets each pair in turn; a name given twice keeps
 * its last value.
 */
#include "JsonObjects.h"

namespace tembrel
{
juce::var makeObject (std::initializer_list<std::pair<juce::Identifier, juce::var>> members)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    auto& properties = object->getProperties();
    for (const auto& member : members)
        properties.set (member.first, member.second);
    return result;
}
} // namespace tembrel
