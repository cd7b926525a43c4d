#pragma once

namespace tembrel
{
/** In the standalone program: SIGTERM, SIGINT and SIGHUP quit the way the window's close button does, so the
    song is saved before the program ends (JUCE alone ends on SIGINT without saving and dies on the others).
    A second such signal while that quit is under way ends the program at once. Safe to call more than once. */
void quitOnTerminationSignals();
} // namespace tembrel
