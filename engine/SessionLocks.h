#pragma once

#include <mutex>

namespace tembrel
{
/** The message side's three locks, in the one order they are ever taken: state, then project, then sample.
    A thread may skip a lock but never take an earlier one while holding a later one. The audio thread
    takes none of them.

    - state: a whole page command, document load, state save or restore (recursive: a command may load a
      document).
    - project: the edited project, its undo history and status line, and the page's documents and sample
      bank, which must change together with it.
    - sample: the decoded sample store and the per-instrument sample files.
*/
struct SessionLocks
{
    std::recursive_mutex state;
    std::mutex project;
    std::mutex sample;
};

} // namespace tembrel
