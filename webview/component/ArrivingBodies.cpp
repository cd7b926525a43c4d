/*
 * Keeps one entry per request id from begin to end. begin gives it a fresh shared block reserved
 * to the declared length, capped at the limit; add appends parts; end removes the entry and
 * returns its path and body.
 */
#include "ArrivingBodies.h"

namespace tembrel::web
{
void ArrivingBodies::begin (std::uint64_t id, const juce::String& path, std::uint64_t declared)
{
    auto& request = arriving[id];
    request.path = path;
    request.body = new SharedBytes();
    request.body->bytes.reserve (static_cast<std::size_t> (declared < limit ? declared : limit));
}

void ArrivingBodies::add (std::uint64_t id, std::string_view part)
{
    const auto found = arriving.find (id);
    if (found == arriving.end() || found->second.body == nullptr)
        return;
    auto& bytes = found->second.body->bytes;
    if (bytes.size() + part.size() > limit)
    {
        // With the block dropped, every later part for this id is ignored until end.
        found->second.body = nullptr;
        return;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*> (part.data());
    bytes.insert (bytes.end(), data, data + part.size());
}

std::optional<ArrivingBodies::Ended> ArrivingBodies::end (std::uint64_t id, bool complete)
{
    const auto found = arriving.find (id);
    if (found == arriving.end())
        return std::nullopt;
    // complete false withholds the body even when it stayed under the limit.
    Ended ended{found->second.path, complete ? found->second.body : nullptr, false};
    ended.complete = ended.body != nullptr;
    arriving.erase (found);
    return ended;
}

} // namespace tembrel::web
