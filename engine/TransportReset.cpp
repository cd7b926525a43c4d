#include "MidiOutput.h"
#include "AudioEngine.h"

// A stop, a jump or a restart: everything that rings is cut, the effects are emptied and no note is
// left hanging. Lane states are re-tied to the current lanes.
void tembrel::AudioEngine::resetTransport (bool clearOrigin) noexcept
{
    tembrel::resetEngineState (rack);
    tembrel::remapLanes (rack, audioProject.lanes);

    if (clearOrigin)
        originPpq = 0.0;

    tembrel::MidiOutput{midiOut, pendingNoteOffs, sampleClock, sampleRate}.sendAllNotesOff (0);
}
