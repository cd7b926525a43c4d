#pragma once

#include "../../engine/SharedBytes.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace tembrel::web
{
/** The bodies of the page's POST requests while their parts arrive from the helper, each gathered into one
    block of its own (sized from the declared length, so it is written once and never moved), which the
    request-body provider may keep. A body is held to the limit: past it, what arrived is let go. */
class ArrivingBodies
{
public:
    explicit ArrivingBodies (std::size_t maxBodySize) : limit (maxBodySize) {}

    /** A request begins; `declared` is its body's length as announced (0: not announced). */
    void begin (std::uint64_t id, const juce::String& path, std::uint64_t declared);

    /** The next part of a request's body. */
    void add (std::uint64_t id, std::string_view part);

    struct Ended
    {
        juce::String path;
        SharedBytes::Ptr body; // empty when the body was over the limit
        bool complete = false;
    };

    /** The request's body has ended; nothing when no such request began. */
    std::optional<Ended> end (std::uint64_t id, bool complete);

    /** Lets go of every request (the helper that sent them is gone). */
    void clear() { arriving.clear(); }

private:
    struct Arriving
    {
        juce::String path;
        SharedBytes::Ptr body;
    };

    std::size_t limit;
    std::map<std::uint64_t, Arriving> arriving;
};

} // namespace tembrel::web
