#include "PostedBodies.h"

#include <utility>

namespace
{
/** A request's body as it arrives; a body over the limit is dropped as it comes, never held whole. */
struct Arriving
{
    std::string body;
    bool overLimit = false;
};

constexpr const char* arrivingKey = "tembrel-arriving";

Arriving* arrivingOf (SoupServerMessage* message)
{
    return static_cast<Arriving*> (g_object_get_data (G_OBJECT (message), arrivingKey));
}
} // namespace

PostedBodies::PostedBodies (std::string pageOrigin, std::uint64_t maxBody, std::uint64_t& nextId, Forward forward)
    : origin (std::move (pageOrigin)), limit (maxBody), ids (nextId), forwardBody (std::move (forward))
{
    server = soup_server_new (nullptr, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local (server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error))
    {
        g_error_free (error);
        return;
    }

    char* uuid = g_uuid_string_random();
    secret = std::string ("/") + uuid;
    g_free (uuid);

    GSList* uris = soup_server_get_uris (server);
    if (uris != nullptr)
        address =
            "http://127.0.0.1:" + std::to_string (g_uri_get_port (static_cast<GUri*> (uris->data))) + secret + "/";
    g_slist_free_full (uris, reinterpret_cast<GDestroyNotify> (g_uri_unref));

    g_signal_connect (server, "request-started", G_CALLBACK (onRequestStarted), this);
    soup_server_add_handler (server, nullptr, onRequest, this, nullptr);
}

PostedBodies::~PostedBodies()
{
    for (auto& [id, message] : waiting)
        g_object_unref (message);
    waiting.clear();
    if (server != nullptr)
    {
        g_signal_handlers_disconnect_by_data (server, this);
        soup_server_disconnect (server);
        g_object_unref (server);
    }
}

void PostedBodies::onRequestStarted (SoupServer*, SoupServerMessage* message, gpointer self)
{
    g_object_set_data_full (G_OBJECT (message), arrivingKey, new Arriving,
                            [] (gpointer arriving) { delete static_cast<Arriving*> (arriving); });
    g_signal_connect (message, "got-headers", G_CALLBACK (onGotHeaders), self);
    g_signal_connect (message, "got-chunk", G_CALLBACK (onGotChunk), self);
    g_signal_connect (message, "finished", G_CALLBACK (onFinished), self);
}

// The declared length is checked before any of the body is read; the chunks are kept here, not by libsoup.
void PostedBodies::onGotHeaders (SoupServerMessage* message, gpointer self)
{
    auto* arriving = arrivingOf (message);
    if (arriving == nullptr)
        return;
    soup_message_body_set_accumulate (soup_server_message_get_request_body (message), FALSE);
    auto* headers = soup_server_message_get_request_headers (message);
    if (soup_message_headers_get_encoding (headers) != SOUP_ENCODING_CONTENT_LENGTH)
        return;
    const auto declared = static_cast<std::uint64_t> (soup_message_headers_get_content_length (headers));
    if (declared > static_cast<PostedBodies*> (self)->limit)
        arriving->overLimit = true;
    else
        arriving->body.reserve (static_cast<std::size_t> (declared));
}

void PostedBodies::onGotChunk (SoupServerMessage* message, GBytes* chunk, gpointer self)
{
    auto* arriving = arrivingOf (message);
    if (arriving == nullptr || arriving->overLimit)
        return;
    gsize size = 0;
    const auto* data = static_cast<const char*> (g_bytes_get_data (chunk, &size));
    if (arriving->body.size() + size > static_cast<PostedBodies*> (self)->limit)
    {
        arriving->overLimit = true;
        std::string().swap (arriving->body);
        return;
    }
    arriving->body.append (data, size);
}

// A request whose page went away before its answer.
void PostedBodies::onFinished (SoupServerMessage* message, gpointer self)
{
    auto& bodies = *static_cast<PostedBodies*> (self);
    for (auto it = bodies.waiting.begin(); it != bodies.waiting.end(); ++it)
    {
        if (it->second == message)
        {
            bodies.waiting.erase (it);
            g_object_unref (message);
            return;
        }
    }
}

void PostedBodies::onRequest (SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self)
{
    auto& bodies = *static_cast<PostedBodies*> (self);
    const std::string_view requested (path != nullptr ? path : "");
    const auto* headers = soup_server_message_get_request_headers (message);
    const char* from = soup_message_headers_get_one (const_cast<SoupMessageHeaders*> (headers), "Origin");
    const std::string_view method (soup_server_message_get_method (message));

    // Only the page, and only under the address it was given.
    if (from == nullptr || bodies.origin != from || requested.size() <= bodies.secret.size() ||
        requested.substr (0, bodies.secret.size() + 1) != bodies.secret + "/")
    {
        soup_server_message_set_status (message, SOUP_STATUS_NOT_FOUND, nullptr);
        return;
    }

    auto* response = soup_server_message_get_response_headers (message);
    soup_message_headers_append (response, "Access-Control-Allow-Origin", bodies.origin.c_str());
    soup_message_headers_append (response, "Cache-Control", "no-store");

    if (method == "OPTIONS")
    {
        soup_message_headers_append (response, "Access-Control-Allow-Methods", "POST");
        soup_message_headers_append (response, "Access-Control-Allow-Headers", "Content-Type");
        soup_message_headers_append (response, "Access-Control-Max-Age", "600");
        soup_server_message_set_status (message, SOUP_STATUS_NO_CONTENT, nullptr);
        return;
    }
    if (method != "POST")
    {
        soup_server_message_set_status (message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
        return;
    }

    std::string forwarded (requested.substr (bodies.secret.size()));
    if (const char* query = g_uri_get_query (soup_server_message_get_uri (message)); query != nullptr)
        forwarded.append ("?").append (query);

    auto* arriving = arrivingOf (message);
    const bool complete = arriving != nullptr && !arriving->overLimit;
    const auto id = bodies.ids++;
    bodies.waiting[id] = SOUP_SERVER_MESSAGE (g_object_ref (message));
    soup_server_message_pause (message);
    bodies.forwardBody (id, forwarded, complete, complete ? std::string_view (arriving->body) : std::string_view());
    // The bytes have left; the answer needs none of them.
    if (arriving != nullptr)
        std::string().swap (arriving->body);
}

bool PostedBodies::finish (std::uint64_t id, std::uint32_t status, std::string_view mime, std::string_view body)
{
    const auto found = waiting.find (id);
    if (found == waiting.end())
        return false;
    auto* message = found->second;
    waiting.erase (found);
    soup_server_message_set_status (message, status, nullptr);
    const std::string type (mime.empty() ? "application/octet-stream" : mime);
    soup_server_message_set_response (message, type.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
    soup_server_message_unpause (message);
    g_object_unref (message);
    return true;
}
