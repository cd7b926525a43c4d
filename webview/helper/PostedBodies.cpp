#include "PostedBodies.h"

#include <utility>

namespace frames = tembrel::web::frames;

namespace
{
// Open connections: the page needs one or two at a time (a preflight, then its request).
constexpr std::size_t maxConnections = 32;

// A connection open this long is closed, unless a request of the page's is on its way.
constexpr gint64 openMicros = 5 * G_USEC_PER_SEC;

// Bodies of the page's requests arriving at once; the page sends one import at a time.
constexpr std::size_t maxBodiesArriving = 2;

/** A request as it arrives. Only a POST from the page under the root is passed on, in parts; the body of any
    other request is dropped as it comes, and so is the rest of a body once it passes the limit. */
struct Arriving
{
    std::uint64_t id = 0;
    bool passedOn = false;
    bool overLimit = false;
    bool ended = false;
    std::uint64_t received = 0;
    std::string part; // bytes not yet passed on, fewer than a frame's worth
};

constexpr const char* arrivingKey = "tembrel-arriving";

Arriving* arrivingOf (SoupServerMessage* message)
{
    return static_cast<Arriving*> (g_object_get_data (G_OBJECT (message), arrivingKey));
}
} // namespace

PostedBodies::PostedBodies (std::string pageOrigin, std::uint64_t maxBody, std::uint64_t& nextId, Forward forwardTo)
    : origin (std::move (pageOrigin)), limit (maxBody), ids (nextId), forward (std::move (forwardTo))
{
    server = soup_server_new (nullptr, nullptr);
    listener = std::make_unique<LoopbackListener> (server, LoopbackListener::Limits{maxConnections, openMicros});
    if (listener->port() == 0)
        return;

    char* uuid = g_uuid_string_random();
    secret = std::string ("/") + uuid;
    g_free (uuid);
    address = "http://127.0.0.1:" + std::to_string (listener->port()) + secret + "/";

    g_signal_connect (server, "request-started", G_CALLBACK (onRequestStarted), this);
    soup_server_add_handler (server, nullptr, onRequest, this, nullptr);
}

PostedBodies::~PostedBodies()
{
    for (auto& [id, message] : waiting)
        g_object_unref (message);
    waiting.clear();
    listener.reset();
    if (server != nullptr)
    {
        g_signal_handlers_disconnect_by_data (server, this);
        soup_server_disconnect (server);
        g_object_unref (server);
    }
}

// Only the page, and only under the address it was given.
bool PostedBodies::fromPage (SoupServerMessage* message) const
{
    auto* headers = soup_server_message_get_request_headers (message);
    const char* from = soup_message_headers_get_one (headers, "Origin");
    const char* path = g_uri_get_path (soup_server_message_get_uri (message));
    const std::string_view requested (path != nullptr ? path : "");
    return from != nullptr && origin == from && requested.size() > secret.size() + 1 &&
           requested.substr (0, secret.size() + 1) == secret + "/";
}

void PostedBodies::allowPage (SoupServerMessage* message) const
{
    auto* response = soup_server_message_get_response_headers (message);
    soup_message_headers_append (response, "Access-Control-Allow-Origin", origin.c_str());
    soup_message_headers_append (response, "Cache-Control", "no-store");
}

void PostedBodies::onRequestStarted (SoupServer*, SoupServerMessage* message, gpointer self)
{
    // One request per connection: a client that keeps its connection after the answer, or goes without closing it,
    // holds nothing of the helper's.
    soup_message_headers_replace (soup_server_message_get_response_headers (message), "Connection", "close");
    g_object_set_data_full (G_OBJECT (message), arrivingKey, new Arriving,
                            [] (gpointer arriving) { delete static_cast<Arriving*> (arriving); });
    g_signal_connect (message, "got-headers", G_CALLBACK (onGotHeaders), self);
    g_signal_connect (message, "got-chunk", G_CALLBACK (onGotChunk), self);
    g_signal_connect (message, "finished", G_CALLBACK (onFinished), self);
}

// The request is judged by its headers, before any of its body is read; libsoup keeps none of the body.
void PostedBodies::onGotHeaders (SoupServerMessage* message, gpointer self)
{
    auto& bodies = *static_cast<PostedBodies*> (self);
    auto* arriving = arrivingOf (message);
    if (arriving == nullptr)
        return;
    soup_message_body_set_accumulate (soup_server_message_get_request_body (message), FALSE);
    if (std::string_view (soup_server_message_get_method (message)) != "POST" || !bodies.fromPage (message))
        return;

    if (bodies.bodiesArriving >= maxBodiesArriving)
    {
        // Its body is dropped as it comes: the page reads an answer not of the program's, and sends the file
        // another way.
        bodies.allowPage (message);
        soup_server_message_set_status (message, SOUP_STATUS_SERVICE_UNAVAILABLE, nullptr);
        return;
    }

    std::uint64_t declared = 0;
    auto* headers = soup_server_message_get_request_headers (message);
    if (soup_message_headers_get_encoding (headers) == SOUP_ENCODING_CONTENT_LENGTH)
        declared = static_cast<std::uint64_t> (soup_message_headers_get_content_length (headers));
    arriving->overLimit = declared > bodies.limit;
    arriving->passedOn = true;
    arriving->id = bodies.ids++;
    ++bodies.bodiesArriving;
    bodies.pageRequestsChanged();

    auto* uri = soup_server_message_get_uri (message);
    std::string path (std::string_view (g_uri_get_path (uri)).substr (bodies.secret.size()));
    if (const char* query = g_uri_get_query (uri); query != nullptr)
        path.append ("?").append (query);
    bodies.forward.begin (arriving->id, path, arriving->overLimit ? 0 : declared);
}

void PostedBodies::onGotChunk (SoupServerMessage* message, GBytes* chunk, gpointer self)
{
    auto& bodies = *static_cast<PostedBodies*> (self);
    auto* arriving = arrivingOf (message);
    if (arriving == nullptr || !arriving->passedOn || arriving->overLimit)
        return;
    gsize size = 0;
    const auto* data = static_cast<const char*> (g_bytes_get_data (chunk, &size));
    arriving->received += size;
    if (arriving->received > bodies.limit)
    {
        arriving->overLimit = true;
        std::string().swap (arriving->part);
        return;
    }
    while (size > 0)
    {
        const auto room = frames::postPartSize - arriving->part.size();
        const auto taken = size < room ? size : room;
        arriving->part.append (data, taken);
        data += taken;
        size -= taken;
        if (arriving->part.size() == frames::postPartSize)
        {
            bodies.forward.part (arriving->id, arriving->part);
            arriving->part.clear();
        }
    }
}

void PostedBodies::onFinished (SoupServerMessage* message, gpointer self)
{
    auto& bodies = *static_cast<PostedBodies*> (self);

    // A body that never ended: the page went away while it was being sent.
    if (auto* arriving = arrivingOf (message); arriving != nullptr && arriving->passedOn && !arriving->ended)
    {
        arriving->ended = true;
        --bodies.bodiesArriving;
        bodies.pageRequestsChanged();
        bodies.forward.end (arriving->id, frames::PostOutcome::gone);
    }

    // A request whose page went away before its answer.
    for (auto it = bodies.waiting.begin(); it != bodies.waiting.end(); ++it)
    {
        if (it->second == message)
        {
            bodies.waiting.erase (it);
            bodies.pageRequestsChanged();
            g_object_unref (message);
            return;
        }
    }
}

void PostedBodies::onRequest (SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self)
{
    auto& bodies = *static_cast<PostedBodies*> (self);
    auto* arriving = arrivingOf (message);

    if (arriving != nullptr && arriving->passedOn && !arriving->ended)
    {
        bodies.allowPage (message);
        if (!arriving->overLimit && !arriving->part.empty())
            bodies.forward.part (arriving->id, arriving->part);
        std::string().swap (arriving->part);
        arriving->ended = true;
        --bodies.bodiesArriving;
        bodies.waiting[arriving->id] = SOUP_SERVER_MESSAGE (g_object_ref (message));
        bodies.pageRequestsChanged();
        soup_server_message_pause (message);
        bodies.forward.end (arriving->id,
                            arriving->overLimit ? frames::PostOutcome::overLimit : frames::PostOutcome::complete);
        return;
    }

    if (!bodies.fromPage (message))
    {
        soup_server_message_set_status (message, SOUP_STATUS_NOT_FOUND, nullptr);
        return;
    }

    bodies.allowPage (message);
    if (std::string_view (soup_server_message_get_method (message)) == "OPTIONS")
    {
        auto* response = soup_server_message_get_response_headers (message);
        soup_message_headers_append (response, "Access-Control-Allow-Methods", "POST");
        soup_message_headers_append (response, "Access-Control-Allow-Headers", "Content-Type");
        soup_message_headers_append (response, "Access-Control-Max-Age", "600");
        soup_server_message_set_status (message, SOUP_STATUS_NO_CONTENT, nullptr);
        return;
    }
    soup_server_message_set_status (message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
}

// While a request of the page's arrives or waits for its answer, its connection (which libsoup does not name) stays.
void PostedBodies::pageRequestsChanged()
{
    if (listener != nullptr)
        listener->keepOpen (bodiesArriving > 0 || !waiting.empty());
}

bool PostedBodies::finish (std::uint64_t id, std::uint32_t status, std::string_view mime, std::string_view body)
{
    const auto found = waiting.find (id);
    if (found == waiting.end())
        return false;
    auto* message = found->second;
    waiting.erase (found);
    pageRequestsChanged();
    soup_server_message_set_status (message, status, nullptr);
    const std::string type (mime.empty() ? "application/octet-stream" : mime);
    soup_server_message_set_response (message, type.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
    soup_server_message_unpause (message);
    g_object_unref (message);
    return true;
}
