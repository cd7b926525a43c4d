#include "LoopbackListener.h"

#include <gio/gnetworking.h>

namespace
{
// Connections that arrive while none may be accepted wait here, in the kernel.
constexpr int queued = 64;

// After a failed accept (out of descriptors, most likely), the next try.
constexpr guint retryMillis = 250;

// How often closed connections are let go and overdue ones closed, while any is open.
constexpr guint sweepMillis = 200;
} // namespace

LoopbackListener::LoopbackListener (SoupServer* soupServer, Limits connectionLimits)
    : server (soupServer), limits (connectionLimits)
{
    listening = g_socket_new (G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr);
    if (listening == nullptr)
        return;
    g_socket_set_blocking (listening, FALSE);
    g_socket_set_listen_backlog (listening, queued);
    // Answers are small and written in pieces; each goes out at once (accepted sockets inherit this).
    g_socket_set_option (listening, IPPROTO_TCP, TCP_NODELAY, TRUE, nullptr);

    auto* loopback = g_inet_address_new_loopback (G_SOCKET_FAMILY_IPV4);
    auto* address = g_inet_socket_address_new (loopback, 0);
    const bool listens = g_socket_bind (listening, address, TRUE, nullptr) && g_socket_listen (listening, nullptr);
    g_object_unref (address);
    g_object_unref (loopback);

    auto* bound = listens ? g_socket_get_local_address (listening, nullptr) : nullptr;
    if (bound == nullptr)
    {
        g_socket_close (listening, nullptr);
        g_clear_object (&listening);
        return;
    }
    listeningPort = g_inet_socket_address_get_port (G_INET_SOCKET_ADDRESS (bound));
    g_object_unref (bound);
    watch();
}

LoopbackListener::~LoopbackListener()
{
    if (acceptSource != nullptr)
    {
        g_source_destroy (acceptSource);
        g_source_unref (acceptSource);
    }
    if (retryTimer != 0)
        g_source_remove (retryTimer);
    if (sweepTimer != 0)
        g_source_remove (sweepTimer);
    for (auto& connection : open)
    {
        g_object_unref (connection.remote);
        g_object_unref (connection.socket);
    }
    if (listening != nullptr)
    {
        g_socket_close (listening, nullptr);
        g_object_unref (listening);
    }
}

// Accepting goes on while fewer connections than the limit are open and no failed accept waits for its retry.
void LoopbackListener::watch()
{
    if (listening == nullptr || acceptSource != nullptr || retryTimer != 0 || open.size() >= limits.connections)
        return;
    acceptSource = g_socket_create_source (listening, G_IO_IN, nullptr);
    g_source_set_callback (acceptSource, G_SOURCE_FUNC (onAcceptable), this, nullptr);
    g_source_attach (acceptSource, nullptr);
}

gboolean LoopbackListener::onAcceptable (GSocket*, GIOCondition, gpointer self)
{
    auto& listener = *static_cast<LoopbackListener*> (self);
    while (listener.open.size() < listener.limits.connections)
    {
        GError* error = nullptr;
        auto* client = g_socket_accept (listener.listening, nullptr, &error);
        if (client == nullptr)
        {
            const bool noneWaiting = g_error_matches (error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            g_error_free (error);
            if (noneWaiting)
                return G_SOURCE_CONTINUE;
            // Out of descriptors, or a connection that went before it was taken: the queue keeps the others,
            // and they are taken a moment later.
            listener.retryTimer = g_timeout_add (retryMillis, onRetry, self);
            break;
        }
        listener.accept (client);
    }
    // Full, or waiting for a retry: watching again is for the sweep or the retry.
    g_source_unref (listener.acceptSource);
    listener.acceptSource = nullptr;
    return G_SOURCE_REMOVE;
}

gboolean LoopbackListener::onRetry (gpointer self)
{
    auto& listener = *static_cast<LoopbackListener*> (self);
    listener.retryTimer = 0;
    listener.watch();
    return G_SOURCE_REMOVE;
}

void LoopbackListener::accept (GSocket* client)
{
    auto* local = g_socket_get_local_address (client, nullptr);
    auto* remote = g_socket_get_remote_address (client, nullptr);
    auto* stream = g_socket_connection_factory_create_connection (client);
    const bool served = local != nullptr && G_IS_INET_SOCKET_ADDRESS (remote) &&
                        soup_server_accept_iostream (server, G_IO_STREAM (stream), local, remote, nullptr);
    g_object_unref (stream);
    if (local != nullptr)
        g_object_unref (local);

    if (!served)
    {
        if (remote != nullptr)
            g_object_unref (remote);
        g_socket_close (client, nullptr);
        g_object_unref (client);
        return;
    }
    open.push_back ({client, G_INET_SOCKET_ADDRESS (remote), g_get_monotonic_time() + limits.openMicros});
    if (sweepTimer == 0)
        sweepTimer = g_timeout_add (sweepMillis, onSweep, this);
}

gboolean LoopbackListener::onSweep (gpointer self)
{
    auto& listener = *static_cast<LoopbackListener*> (self);
    listener.sweep();
    if (!listener.open.empty())
        return G_SOURCE_CONTINUE;
    listener.sweepTimer = 0;
    return G_SOURCE_REMOVE;
}

// A connection the server has closed is let go. One open past its time (headers never finished, or a request of no
// one's still arriving) is shut, unless the page's request is on its way: the server reads its end and closes it.
void LoopbackListener::sweep()
{
    const auto now = g_get_monotonic_time();
    for (auto it = open.begin(); it != open.end();)
    {
        if (g_socket_is_closed (it->socket))
        {
            g_object_unref (it->remote);
            g_object_unref (it->socket);
            it = open.erase (it);
            continue;
        }
        if (!keepingOpen && now >= it->deadline)
        {
            g_socket_shutdown (it->socket, TRUE, TRUE, nullptr);
            it->deadline = G_MAXINT64;
        }
        ++it;
    }
    watch();
}
