#include "PageLink.h"

#include "../bridge/WebDocumentReading.h"

#include <cmath>
#include <limits>

namespace tembrel
{
namespace
{
    // JUCE reads numbers as it does everywhere; a number outside the range of an id can never be one.
    int readId (const juce::var& value)
    {
        if (value.isDouble() || value.isInt64())
        {
            const auto number = static_cast<double> (value);

            if (!std::isfinite (number) || number <= -2147483649.0 || number >= 2147483648.0)
                return -1;

            return static_cast<int> (number);
        }

        return static_cast<int> (value);
    }

    // An epoch beyond the 64-bit range still differs from the engine's, so it stays a (stale) epoch.
    int64_t readEpoch (const juce::var& value)
    {
        if (value.isDouble())
        {
            const auto number = static_cast<double> (value);

            if (std::isnan (number))
                return -1;
            if (number >= 9.2233720368547758e18)
                return std::numeric_limits<int64_t>::max();
            if (number <= -9.2233720368547758e18)
                return std::numeric_limits<int64_t>::min();

            return static_cast<int64_t> (number);
        }

        return static_cast<juce::int64> (value);
    }

    bool carriesPosition (const juce::var& value)
    {
        auto* object = value.getDynamicObject();
        return object != nullptr && object->hasProperty ("ppq");
    }

    const juce::String showScript{"window.tembrelNative?.setVisible(true);"};
    const juce::String hideScript{"window.tembrelNative?.setVisible(false);"};
} // namespace

PageLink::PageLink (Host& hostToUse) : host (hostToUse) {}

bool PageLink::isFileVerb (const juce::String& command)
{
    return command == "save" || command == "open" || command == "exportMidi" || command == "exportWav" ||
           command == "download";
}

void PageLink::handleCommand (const juce::var& payload)
{
    const auto id = readId (payload.getProperty ("id", -1));
    // A command that is no text is named by its JSON text (an address would mean nothing to anyone).
    const auto command = getText (payload, "command");

    if (id < 0 || command.length() > maxCommandLength)
        return;

    const auto data = payload.getProperty ("data", {});
    const auto epoch = readEpoch (payload.getProperty ("epoch", -1));

    try
    {
        if (isFileVerb (command))
        {
            // The probe adopts a pending project and runs the staleness test without opening anything.
            const auto probe = host.runCommand ("context", {}, epoch);

            if (static_cast<bool> (probe.getProperty ("stale", false)))
            {
                sendReply (id, true, probe);
                return;
            }

            host.startFileAction (id, command, data);
            return;
        }

        sendReply (id, true, host.runCommand (command, data, epoch));
    }
    catch (const std::exception& failure)
    {
        sendFailure (id, failure);
    }
}

void PageLink::sendFailure (int id, const std::exception& failure)
{
    try
    {
        sendReply (id, false, juce::String::fromUTF8 (failure.what()));
    }
    catch (const std::exception&)
    {
        // Nothing left to tell the page with; its own time-out ends the wait.
    }
}

void PageLink::sendReply (int id, bool ok, const juce::var& payload)
{
    if (!host.hasPageView())
        return;

    auto* object = new juce::DynamicObject();
    object->setProperty ("id", id);
    object->setProperty ("ok", ok);
    object->setProperty (ok ? "value" : "error", payload);
    const juce::var reply (object);

    if (host.isPageViewShowing())
    {
        host.emitToPage (replyEvent, reply);
        return;
    }

    // Only the newest position matters to a page that comes back.
    if (ok && carriesPosition (payload))
        for (int i = replyQueue.size(); --i >= 0;)
            if (carriesPosition (replyQueue.getReference (i).getProperty ("value", {})))
                replyQueue.remove (i);

    replyQueue.add (reply);
}

void PageLink::sendFileDialogNotice (int id, bool open)
{
    if (!host.hasPageView() || !host.isPageViewShowing())
        return;

    auto* object = new juce::DynamicObject();
    object->setProperty ("id", id);
    object->setProperty ("open", open);
    host.emitToPage (fileDialogEvent, juce::var (object));
}

void PageLink::pageReloaded()
{
    lastShowing = false;
    replyQueue.clear();
}

void PageLink::tick()
{
    if (!host.hasPageView())
        return;

    const auto showing = host.isPageViewShowing();

    if (showing != lastShowing)
    {
        lastShowing = showing;
        host.runPageScript (showing ? showScript : hideScript);
    }

    if (!showing)
        return;

    juce::Array<juce::var> waiting;
    waiting.swapWith (replyQueue);

    for (const auto& reply : waiting)
        host.emitToPage (replyEvent, reply);
}
} // namespace tembrel
