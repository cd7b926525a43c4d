#pragma once

#include "Project.h"
#include "ProjectPublication.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tembrel
{
/** The message side's project: the project as edited, its undo history, the status line and the native
    scenes, and its publication to the audio thread. The records are large (about 433 KiB each): they live
    here, never on a stack.

    The operations in the first group take the project lock. Those marked "with the project lock held" are for
    callers that change their own state together with the project (the web bridge installs a song and its
    document in one step); they hold the lock themselves. */
class ProjectEdits
{
public:
    explicit ProjectEdits (std::mutex& projectLock);

    std::unique_ptr<Project> snapshot();
    /** One undoable edit: the mutation, then the ranges, a new revision and the publication. */
    void edit (const std::function<void (Project&)>& mutation);
    void undo();
    size_t undoDepth();
    void storeScene (int slot);
    void loadScene (int slot);
    bool hostSync();
    juce::String statusText();
    void setStatus (const juce::String& text);

    /** A message for the page that the program raises by itself (not in answer to a request), such as a
        session that could not be written. Each one gets the next serial; an empty text withdraws the last. */
    struct Notice
    {
        int64_t serial = 0;
        juce::String text;
    };
    void announce (const juce::String& text);
    Notice notice();

    /** Raised by every publication of the project: the song changed, or was replaced. Any thread. */
    uint64_t changeCount() const noexcept { return publications.load (std::memory_order_relaxed); }

    // With the project lock held.
    Project& project() noexcept { return edited; }
    void publish();
    void clearUndo() noexcept { undoHistory.clear(); }

    /** The audio thread's side of the publication: the newest published project. */
    const Project& acquirePublished() noexcept { return publication.acquire(); }
    const ProjectPublication<Project>& published() const noexcept { return publication; }

private:
    static constexpr size_t maxUndoEntries = 24;

    std::mutex& lock;
    Project edited;
    ProjectPublication<Project> publication;
    std::deque<Project> undoHistory;
    juce::String status;
    Notice lastNotice;
    std::atomic<uint64_t> publications{0};
};

} // namespace tembrel
