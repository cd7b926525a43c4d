/*
 * Keeps the edited project behind a mutex the caller supplies. Each edit copies the current
 * project onto a capped undo history, applies the change, clamps the result, raises the revision
 * and publishes a copy. Reads of the status, the notice and hostSync take the same lock, and
 * `publications` counts every publish.
 */
#include "ProjectEdits.h"

namespace tembrel
{
ProjectEdits::ProjectEdits (std::mutex& projectLock) : lock (projectLock)
{
    // The default groove is loaded and filled into the publication before the first publish, which
    // runs under the lock like every later one.
    loadDefaultGroove (edited);
    publication.fill (edited);
    const std::lock_guard<std::mutex> guard (lock);
    publish();
}

void ProjectEdits::publish()
{
    publication.publish (edited);
    // Relaxed ordering only keeps the count; it orders no other data.
    publications.fetch_add (1, std::memory_order_relaxed);
}

std::unique_ptr<Project> ProjectEdits::snapshot()
{
    const std::lock_guard<std::mutex> guard (lock);
    return std::make_unique<Project> (edited);
}

void ProjectEdits::edit (const std::function<void (Project&)>& mutation)
{
    const std::lock_guard<std::mutex> guard (lock);

    // Once maxUndoEntries is reached, the oldest entry is dropped first.
    if (undoHistory.size() >= maxUndoEntries)
        undoHistory.pop_front();
    undoHistory.push_back (edited);

    mutation (edited);
    clampProject (edited);
    edited.revision += 1;
    publish();
}

void ProjectEdits::undo()
{
    const std::lock_guard<std::mutex> guard (lock);
    if (undoHistory.empty())
        return;

    // Counters move forward only: an undo must neither restart playback nor replay or
    // re-arm a scene switch, so those fields are carried over from the current project.
    const auto& current = edited;
    auto& entry = undoHistory.back();
    // As in edit, the revision moves on: a current revision of 7 gives the restored project 8.
    entry.revision = current.revision + 1;
    entry.restartCounter = current.restartCounter;
    entry.pendingArmed = current.pendingArmed;
    entry.pendingPpq = current.pendingPpq;
    entry.pendingQueueId = current.pendingQueueId;
    edited = entry;
    undoHistory.pop_back();
    publish();
}

size_t ProjectEdits::undoDepth()
{
    const std::lock_guard<std::mutex> guard (lock);
    return undoHistory.size();
}

void ProjectEdits::storeScene (int slot)
{
    // -1 casts to a huge unsigned value and is rejected along with the other out-of-range slots.
    if ((unsigned) slot >= (unsigned) numSceneSlots)
        return;

    edit ([slot] (Project& p)
          {
              auto& sceneSlot = p.sceneSlots[slot];
              sceneSlot.used = true;
              std::copy (std::begin (p.lanes), std::end (p.lanes), std::begin (sceneSlot.lanes));
              p.scene = slot;
          });
}

void ProjectEdits::loadScene (int slot)
{
    if ((unsigned) slot >= (unsigned) numSceneSlots)
        return;

    edit ([slot] (Project& p)
          {
              const auto& sceneSlot = p.sceneSlots[slot];
              // Loading an unused slot changes no lanes, but it still costs an undo entry and a
              // revision.
              if (!sceneSlot.used)
                  return;
              std::copy (std::begin (sceneSlot.lanes), std::end (sceneSlot.lanes), std::begin (p.lanes));
              p.scene = slot;
          });
}

bool ProjectEdits::hostSync()
{
    const std::lock_guard<std::mutex> guard (lock);
    return edited.hostSync;
}

juce::String ProjectEdits::statusText()
{
    const std::lock_guard<std::mutex> guard (lock);
    return status;
}

void ProjectEdits::setStatus (const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (lock);
    status = text;
}

void ProjectEdits::announce (const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (lock);
    // The serial rises with every announcement, so a reader can tell a new notice with repeated
    // text from the old one.
    lastNotice.serial += 1;
    lastNotice.text = text;
}

ProjectEdits::Notice ProjectEdits::notice()
{
    const std::lock_guard<std::mutex> guard (lock);
    return lastNotice;
}

} // namespace tembrel
