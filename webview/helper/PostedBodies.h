#pragma once

// Request bodies from the page: a file sent as the body of a POST request reaches the program without passing
// through the page's script (no read into script memory, no text encoding). WebKit cannot hand the body of a
// file to the juce scheme's handler (the file's data stays in WebKit's network process), so the page sends it
// to a listener of the helper's own on 127.0.0.1, under an address with a random part that only the page learns.
// WebKit's network process writes the file's bytes into that socket, and they go on to the program part by part
// as they arrive: the helper never holds a whole body.
//
// Any local process can reach the listener, so it keeps serving the page whatever they do: every answer closes its
// connection, connections are few and closed a few seconds after they came unless the page's request is on its way
// (see LoopbackListener), and at most two of the page's bodies arrive at once (the page sends one import at a time).

#include "../protocol/HelperFrames.h"
#include "LoopbackListener.h"

#include <libsoup/soup.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class PostedBodies
{
public:
    /** Where each request from the page goes: its beginning (its id, for finish; the address after the root,
        starting with "/", query kept; the body's declared size, 0 when none or over the limit), each part of its
        body, and its end. */
    struct Forward
    {
        std::function<void (std::uint64_t id, std::string_view path, std::uint64_t declared)> begin;
        std::function<void (std::uint64_t id, std::string_view part)> part;
        std::function<void (std::uint64_t id, tembrel::web::frames::PostOutcome outcome)> end;
    };

    /** Listens on a free port of 127.0.0.1 for requests from pageOrigin with bodies of at most maxBody bytes.
        Ids come from nextId, shared with the helper's other requests. */
    PostedBodies (std::string pageOrigin, std::uint64_t maxBody, std::uint64_t& nextId, Forward forward);
    ~PostedBodies();

    /** The address the page sends bodies under, ending with "/"; empty when nothing listens. */
    const std::string& root() const noexcept { return address; }

    /** Answers the request with this id; false when no such request waits (it may be a resource's id). */
    bool finish (std::uint64_t id, std::uint32_t status, std::string_view mime, std::string_view body);

private:
    bool fromPage (SoupServerMessage* message) const;
    void pageRequestsChanged();
    void allowPage (SoupServerMessage* message) const;

    static void onRequestStarted (SoupServer*, SoupServerMessage* message, gpointer self);
    static void onGotHeaders (SoupServerMessage* message, gpointer self);
    static void onGotChunk (SoupServerMessage* message, GBytes* chunk, gpointer self);
    static void onFinished (SoupServerMessage* message, gpointer self);
    static void onRequest (SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);

    const std::string origin;
    const std::uint64_t limit;
    std::uint64_t& ids;
    Forward forward;
    SoupServer* server = nullptr;
    std::unique_ptr<LoopbackListener> listener;
    std::size_t bodiesArriving = 0;
    std::string secret; // the address's random part, "/<uuid>"
    std::string address;
    std::map<std::uint64_t, SoupServerMessage*> waiting;
};
