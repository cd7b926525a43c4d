#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <exception>

namespace tembrel
{
/** The editor's side of the page link: reads the page's "tembrelCommand" requests, runs them, and sends each
    result back as a "tembrelReply". While the view is hidden, replies wait in a queue (of the replies that carry
    a transport position only the newest stays) and go out, oldest first, on the first tick the view shows.
    Everything runs on the message thread. */
class PageLink
{
public:
    /** What the link needs from the editor that owns it. */
    class Host
    {
    public:
        virtual ~Host() = default;

        virtual bool hasPageView() const = 0;
        virtual bool isPageViewShowing() const = 0;
        /** Delivers payload to the page's listeners of eventId, JSON-encoded by the web view. */
        virtual void emitToPage (const juce::Identifier& eventId, const juce::var& payload) = 0;
        virtual void runPageScript (const juce::String& script) = 0;
        /** Runs a verb in the engine; throws a std::exception whose message is the Spanish failure text. */
        virtual juce::var runCommand (const juce::String& command, const juce::var& data, int64_t epoch) = 0;
        /** Opens the file dialog of a file verb; its reply follows later through sendReply. */
        virtual void startFileAction (int id, const juce::String& command, const juce::var& data) = 0;
    };

    static inline const juce::Identifier commandEvent{"tembrelCommand"};
    static inline const juce::Identifier replyEvent{"tembrelReply"};
    static inline const juce::Identifier fileDialogEvent{"tembrelFileDialog"};
    /** Longest verb, in characters, that a request may carry. */
    static constexpr int maxCommandLength = 48;

    explicit PageLink (Host& host);

    /** One request from the page. A request without a usable id, with an over-long verb or that is not an
        object is dropped without a reply. */
    void handleCommand (const juce::var& payload);

    /** Sends one reply at once while the view shows, else queues it. */
    void sendReply (int id, bool ok, const juce::var& payload);

    /** Tells the page that the dialog of file request `id` has opened or closed ({"id", "open"}), so that it
        does not count the time the user spends in the dialog against its wait for the reply. Only a page that
        shows is told: a notice is no reply, and a page that comes back gets the reply itself. */
    void sendFileDialogNotice (int id, bool open);

    /** The timer's page step: tells the page when the view's visibility changed, and flushes the queue while
        the view shows. */
    void tick();

    /** A new page replaced the one the link served: queued replies are dropped (their ids belong to the old
        page) and the visibility is announced again, as to a first page. */
    void pageReloaded();

    static bool isFileVerb (const juce::String& command);

    const juce::Array<juce::var>& queuedReplies() const noexcept { return replyQueue; }

private:
    Host& host;
    bool lastShowing = false;
    juce::Array<juce::var> replyQueue;

    void sendFailure (int id, const std::exception& failure);

    JUCE_DECLARE_NON_COPYABLE (PageLink)
};
} // namespace tembrel
