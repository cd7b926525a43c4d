// The helper's listener for the page's request bodies is open to every local process. Whatever they do to it, the
// page's next request is answered once they let go: here with the helper's descriptors limited to 256, each way of
// filling them is pushed past that limit first.
#include "support/MessagePump.h"
#include "webview/component/WebBrowserComponent.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using tembrel::web::WebBrowserComponent;

namespace
{
const char* const pageText = R"html(<!doctype html><html><head><meta charset="utf-8"><script>
window.__JUCE__.backend.emitEvent("loaded", null);
</script></head><body>page</body></html>)html";

// More connections than the helper has descriptors.
constexpr int crowd = 400;
constexpr int descriptorLimit = 256;

/** A connection of another local process to the listener's port, closed with the object. */
class Client
{
public:
    explicit Client (std::uint16_t port) : fd (::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons (port);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        if (fd >= 0)
            ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof address);
    }
    Client (Client&& other) noexcept : fd (std::exchange (other.fd, -1)) {}
    Client (const Client&) = delete;
    Client& operator= (const Client&) = delete;
    ~Client()
    {
        if (fd >= 0)
            ::close (fd);
    }

    /** Whether the connection is set up within waitMs (one that waits in the listener's queue is, one beyond it
        not yet). */
    bool connected (int waitMs) const
    {
        pollfd ready{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        return ::poll (&ready, 1, waitMs) == 1 && ::getsockopt (fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
               error == 0;
    }

    bool send (std::string_view text) const
    {
        return ::send (fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t> (text.size());
    }

    /** Whether any answer arrives within waitMs. */
    bool answered (int waitMs) const
    {
        pollfd ready{fd, POLLIN, 0};
        char byte = 0;
        return ::poll (&ready, 1, waitMs) == 1 && ::recv (fd, &byte, 1, 0) == 1;
    }

    /** Adds what has arrived of the answer to `answer`, without waiting. */
    void read (std::string& answer) const
    {
        char bytes[256];
        for (auto n = ::recv (fd, bytes, sizeof bytes, 0); n > 0; n = ::recv (fd, bytes, sizeof bytes, 0))
            answer.append (bytes, static_cast<std::size_t> (n));
    }

private:
    int fd;
};

using Push = std::function<void (std::uint16_t port, std::vector<Client>& held)>;

// Ways of filling the helper's descriptors; what each leaves in `held` is let go after a while.
const std::vector<std::pair<const char*, Push>> pushes{
    {"connections held idle",
     [] (std::uint16_t port, std::vector<Client>& held)
     {
         for (int i = 0; i < crowd; ++i)
             held.emplace_back (port);
     }},
    {"keep-alive requests answered, then closed by the client",
     [] (std::uint16_t port, std::vector<Client>&)
     {
         // Until one is no longer answered: a listener that kept the others has run out of descriptors.
         for (int i = 0; i < crowd; ++i)
         {
             const Client client (port);
             if (!client.connected (2000) || !client.send ("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") ||
                 !client.answered (2000))
                 return;
         }
     }},
    {"connections that never finish their headers",
     [] (std::uint16_t port, std::vector<Client>& held)
     {
         for (int i = 0; i < crowd; ++i)
             held.emplace_back (port);
         // Those the listener's queue took are connected by now; the rest stay idle.
         held.front().connected (1000);
         for (const auto& client : held)
             if (client.connected (0))
                 client.send ("POST /import HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le");
     }},
};

bool waitFor (const std::function<bool()>& condition, int limitMs)
{
    return tembrel::test::runMessageLoopUntil (condition, limitMs);
}

WebBrowserComponent::Resource textResource (const juce::String& text, const juce::String& mime)
{
    const auto* bytes = reinterpret_cast<const std::byte*> (text.toRawUTF8());
    return {std::vector<std::byte> (bytes, bytes + text.getNumBytesAsUTF8()), mime};
}

/** A web view showing a page whose request bodies are answered "taken <size>", with a helper of the test's choice. */
class ListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs a display";
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("webview-listener-test-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        browser.reset();
        window.reset();
        folder.deleteRecursively();
    }

    /** Shows the page with this helper; returns the port its listener is on (0 when the page never came). */
    std::uint16_t open (const juce::File& helper = {})
    {
        browser.reset();
        window.reset();
        loaded = false;
        statuses.clear();
        const auto options =
            WebBrowserComponent::Options{}
                .withNativeIntegrationEnabled()
                .withHelperExecutable (helper)
                .withResourceProvider ([] (const juce::String&)
                                       { return std::optional (textResource (pageText, "text/html")); })
                .withRequestBodyProvider (
                    [] (const juce::String&, const WebBrowserComponent::RequestBody& body)
                    { return std::optional (textResource ("taken " + juce::String ((int) body.size), "text/plain")); },
                    100000)
                .withEventListener ("loaded", [this] (const juce::var&) { loaded = true; })
                .withEventListener ("status", [this] (const juce::var& p) { statuses.add (p.toString()); })
                .withWinWebView2Options (
                    WebBrowserComponent::Options::WinWebView2{}.withUserDataFolder (folder.getChildFile ("data")));
        window = std::make_unique<juce::Component>();
        window->setBounds (0, 0, 320, 240);
        browser = std::make_unique<WebBrowserComponent> (options);
        browser->setBounds (window->getLocalBounds());
        window->addAndMakeVisible (*browser);
        window->addToDesktop (0);
        window->setVisible (true);
        browser->goToURL (WebBrowserComponent::getResourceProviderRoot());
        if (!waitFor ([this] { return loaded; }, 180000))
            return 0;

        root = {};
        browser->evaluateJavascript ("window.__JUCE__.requestBodyRoot", [this] (WebBrowserComponent::EvaluationResult r)
                                     { root = r.getResult() != nullptr ? r.getResult()->toString() : "error"; });
        waitFor ([this] { return root.isNotEmpty(); }, 60000);
        return static_cast<std::uint16_t> (root.fromFirstOccurrenceOf ("127.0.0.1:", false, false).getIntValue());
    }

    /** What the page reads back from a POST of `size` bytes under its root, as "<status> <text>". */
    juce::String pagePost (int size)
    {
        const auto before = statuses.size();
        browser->evaluateJavascript (
            "fetch(window.__JUCE__.requestBodyRoot + 'import', { method: 'POST', body: new File([new Uint8Array(" +
            juce::String (size) +
            ")], 'a.wav') }).then(async (r) => r.status + ' ' + (await r.text()), (e) => 'failed: ' + e)"
            ".then((s) => window.__JUCE__.backend.emitEvent('status', s))");
        if (!waitFor ([&] { return statuses.size() > before; }, 60000))
            return "no answer within 60 s";
        return statuses[before];
    }

    /** A request as the page sends it, under its root, announcing a body of `size` bytes. */
    std::string pageHeaders (int size) const
    {
        const auto path =
            root.fromFirstOccurrenceOf ("127.0.0.1:", false, false).fromFirstOccurrenceOf ("/", true, false);
        return ("POST " + path +
                "import HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: juce://juce.backend\r\n"
                "Content-Length: " +
                juce::String (size) + "\r\n\r\n")
            .toStdString();
    }

    juce::File folder;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<WebBrowserComponent> browser;
    bool loaded = false;
    juce::String root;
    juce::StringArray statuses;
};
} // namespace

TEST_F (ListenerTest, AnswersThePageAfterOtherProcessesFilledTheHelpersDescriptors)
{
    // The helper as installed, started with a descriptor limit it cannot raise.
    const auto helper = folder.getChildFile ("limited-helper");
    helper.replaceWithText ("#!/bin/sh\nulimit -n " + juce::String (descriptorLimit) + " && exec '" +
                                WebBrowserComponent::findHelperExecutable ({}).getFullPathName() + "' \"$@\"\n",
                            false, false, "\n");
    helper.setExecutePermission (true);

    for (const auto& [name, push] : pushes)
    {
        SCOPED_TRACE (name);
        const auto port = open (helper);
        ASSERT_GT (port, 0) << "the page never loaded, or has no request-body address: " << root;
        {
            std::vector<Client> held;
            push (port, held);
            // The helper takes what it takes meanwhile; then everything is let go.
            waitFor ([] { return false; }, 1500);
        }
        EXPECT_EQ (pagePost (1000), "200 taken 1000");
    }
}

TEST_F (ListenerTest, TakesTwoOfThePagesBodiesAtOnceAndAnswersAThirdThatItWasNotTaken)
{
    const auto port = open();
    ASSERT_GT (port, 0) << "the page never loaded, or has no request-body address: " << root;

    // Three requests of the page's, each with half its body sent, then the rest: whichever came last is answered
    // 503, without reaching the program; the page then sends its file another way.
    std::vector<Client> requests;
    for (int i = 0; i < 3; ++i)
    {
        requests.emplace_back (port);
        ASSERT_TRUE (requests.back().connected (10000));
        ASSERT_TRUE (requests.back().send (pageHeaders (1000) + std::string (500, 'x')));
    }
    waitFor ([] { return false; }, 1000);
    for (auto& request : requests)
        ASSERT_TRUE (request.send (std::string (500, 'x')));
    std::vector<std::string> answers (requests.size());
    const auto firstLines = [&]
    {
        juce::StringArray lines;
        for (std::size_t i = 0; i < requests.size(); ++i)
        {
            requests[i].read (answers[i]);
            lines.add (juce::String (answers[i]).upToFirstOccurrenceOf ("\r\n", false, false));
        }
        lines.sort (false);
        return lines.joinIntoString (", ");
    };
    const juce::String expected ("HTTP/1.1 200 OK, HTTP/1.1 200 OK, HTTP/1.1 503 Service Unavailable");
    waitFor ([&] { return firstLines() == expected; }, 30000);
    EXPECT_EQ (firstLines(), expected);
    EXPECT_EQ (pagePost (1000), "200 taken 1000");
}
