#pragma once

struct _XDisplay;

namespace tembrel::web::desktop
{
/** The program's own connection to the X display named by DISPLAY, opened on first use and kept; null when there
    is no display. Message thread only. */
::_XDisplay* connection();

/** Runs calls on windows that may be gone meanwhile (another process's): the X errors they cause are swallowed,
    whatever error handler the program or its host has installed. True when none came. */
template <typename Calls> bool tolerant (Calls&& calls);

bool runTolerant (void (*calls) (void*), void* context);

template <typename Calls> bool tolerant (Calls&& calls)
{
    return runTolerant ([] (void* c) { (*static_cast<Calls*> (c))(); }, &calls);
}
} // namespace tembrel::web::desktop
