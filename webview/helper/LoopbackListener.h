#pragma once

// The helper's own accepting of connections on 127.0.0.1, for a libsoup server that any local process can reach.
// libsoup's listener gives up for good when an accept fails (at the descriptor limit, say), and keeps whatever a
// client leaves open; here the number of open connections is capped, a connection still open a few seconds after it
// came is closed unless a request of the page's is on its way, and a failed accept is tried again a moment later.

#include <libsoup/soup.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class LoopbackListener
{
public:
    struct Limits
    {
        std::size_t connections; // open at once; more wait unaccepted until one closes
        gint64 openMicros;       // how long a connection may stay open while no request of the page is on its way
    };

    /** Listens on a free port of 127.0.0.1 and hands every connection it accepts to server. */
    LoopbackListener (SoupServer* server, Limits limits);
    ~LoopbackListener();

    LoopbackListener (const LoopbackListener&) = delete;
    LoopbackListener& operator= (const LoopbackListener&) = delete;

    /** The port listened on; 0 when nothing listens. */
    std::uint16_t port() const noexcept { return listeningPort; }

    /** While true, no connection is closed for its time: a request of the page's is arriving or waiting for its
        answer (libsoup does not tell which connection carries it). */
    void keepOpen (bool keep) noexcept { keepingOpen = keep; }

private:
    struct Connection
    {
        GSocket* socket;
        GInetSocketAddress* remote;
        gint64 deadline;
    };

    static gboolean onAcceptable (GSocket*, GIOCondition, gpointer self);
    static gboolean onRetry (gpointer self);
    static gboolean onSweep (gpointer self);

    void watch();
    void accept (GSocket* client);
    void sweep();

    SoupServer* const server;
    const Limits limits;
    GSocket* listening = nullptr;
    std::uint16_t listeningPort = 0;
    GSource* acceptSource = nullptr;
    guint retryTimer = 0;
    guint sweepTimer = 0;
    std::vector<Connection> open;
    bool keepingOpen = false;
};
