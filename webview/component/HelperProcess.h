#pragma once

#include "WebViewFailure.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

namespace tembrel::web
{

/** The web-view helper process and the socket to it. Frames leave through a writer thread and arrive through a
    reader thread, so the message thread never waits on the helper; received frames and the helper's end are
    delivered on the message thread, in order. */
class HelperProcess : private juce::AsyncUpdater
{
public:
    struct Callbacks
    {
        /** One frame body (type byte first). */
        std::function<void (const std::string& body)> frameReceived;
        /** The socket closed: the helper ended or broke the channel. Called once, after the last frame, with how
            the helper ended (it has been waited for unless the cause is channelLost). */
        std::function<void (const WebViewFailure& end)> ended;
    };

    /** Starts executable with the arguments (the helper's "--parent <pid>" is added). started() tells whether it
        ran; startFailure() says why not. */
    HelperProcess (const juce::File& executable, const juce::StringArray& arguments, Callbacks callbacks);

    /** Closes the socket and ends the helper. */
    ~HelperProcess() override;

    bool started() const noexcept { return pid > 0; }
    const WebViewFailure& startFailure() const noexcept { return failure; }

    /** Queues one complete frame (length prefix included). Frames sent after the end are dropped. */
    void send (std::string frame);

private:
    void handleAsyncUpdate() override;
    void readLoop();
    void writeLoop();
    void stopThreads();
    WebViewFailure reap();

    Callbacks callbacks;
    const juce::File executable;
    WebViewFailure failure;
    pid_t pid = -1;
    int socketFd = -1;
    std::atomic<bool> closing{false}; // the destructor runs: the reader leaves the waiting for the helper to it
    bool reaped = false;              // written by the reader thread, read once it has been joined

    std::mutex incomingLock;
    std::deque<std::string> incoming;
    bool incomingEnded = false;
    bool endReported = false;
    WebViewFailure end;

    std::mutex outgoingLock;
    std::condition_variable outgoingReady;
    std::deque<std::string> outgoing;
    bool stopWriting = false;

    std::thread reader, writer;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

} // namespace tembrel::web
