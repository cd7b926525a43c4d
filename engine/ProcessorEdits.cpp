/*
 * Edits TembrelProcessor's project under projectLock: before each change editedProject is copied
 * onto the undo history, after it the project is brought into range, and then it is published for
 * readers of acquirePublishedProject.
 */
#include "TembrelProcessor.h"

void TembrelProcessor::publishProject()
{
    // editProject and undoProject call this with projectLock held, so no publication sees a
    // half-made edit.
    publication.publish (editedProject);
}

const tembrel::Project& TembrelProcessor::acquirePublishedProject() noexcept
{
    return publication.acquire();
}

std::unique_ptr<tembrel::Project> TembrelProcessor::snapshotProject()
{
    const std::lock_guard<std::mutex> lock (projectLock);
    return std::make_unique<tembrel::Project> (editedProject);
}

void TembrelProcessor::editProject (const std::function<void (tembrel::Project&)>& mutation)
{
    const std::lock_guard<std::mutex> lock (projectLock);

    // At maxUndoEntries the oldest entry is dropped, so the history never grows past that count.
    if (undoHistory.size() >= maxUndoEntries)
        undoHistory.pop_front();
    undoHistory.push_back (editedProject);

    mutation (editedProject);
    // Clamping after the mutation brings back any out-of-range value it wrote before anything is
    // published.
    tembrel::clampProject (editedProject);
    editedProject.revision += 1;
    publishProject();
}

void TembrelProcessor::undoProject()
{
    const std::lock_guard<std::mutex> lock (projectLock);
    if (undoHistory.empty())
        return;

    // Counters move forward only: an undo must neither restart playback nor replay or
    // re-arm a scene switch, so those fields are carried over from the current project.
    const auto& current = editedProject;
    auto& entry = undoHistory.back();
    // The restored project gets current + 1, e.g. 12 becomes 13 rather than its stored 11, so
    // revisions only grow; entry is copied in before pop_back destroys it.
    entry.revision = current.revision + 1;
    entry.restartCounter = current.restartCounter;
    entry.pendingArmed = current.pendingArmed;
    entry.pendingPpq = current.pendingPpq;
    entry.pendingQueueId = current.pendingQueueId;
    editedProject = entry;
    undoHistory.pop_back();
    publishProject();
}

size_t TembrelProcessor::undoDepth()
{
    const std::lock_guard<std::mutex> lock (projectLock);
    return undoHistory.size();
}

void TembrelProcessor::storeScene (int slot)
{
    // The unsigned cast turns -1 into a huge value, so one comparison rejects negatives and every
    // slot from numSceneSlots up.
    if ((unsigned) slot >= (unsigned) tembrel::numSceneSlots)
        return;

    editProject ([slot] (tembrel::Project& p)
                 {
                     auto& sceneSlot = p.sceneSlots[slot];
                     sceneSlot.used = true;
                     std::copy (std::begin (p.lanes), std::end (p.lanes), std::begin (sceneSlot.lanes));
                     p.scene = slot;
                 });
}

void TembrelProcessor::loadScene (int slot)
{
    if ((unsigned) slot >= (unsigned) tembrel::numSceneSlots)
        return;

    editProject ([slot] (tembrel::Project& p)
                 {
                     const auto& sceneSlot = p.sceneSlots[slot];
                     // An unused slot leaves the lanes alone, though editProject still records an
                     // undo entry and raises the revision.
                     if (! sceneSlot.used)
                         return;
                     std::copy (std::begin (sceneSlot.lanes), std::end (sceneSlot.lanes), std::begin (p.lanes));
                     p.scene = slot;
                 });
}

void TembrelProcessor::previewLane (int laneIndex)
{
    // A preview request carries no sample, velocity 100 and articulation 0; the lane index is
    // written last.
    previewSample.exchange (nullptr);
    previewVelocity.exchange (100);
    previewArticulation.exchange (0);
    previewLaneRequest.exchange (laneIndex);
}

juce::String TembrelProcessor::statusText()
{
    const std::lock_guard<std::mutex> lock (projectLock);
    return status;
}
