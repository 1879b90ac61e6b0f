#pragma once

#include <functional>

// SIGTERM (the desktop's logout, a service manager's stop), SIGINT (Ctrl+C in the terminal)
// and SIGHUP (the terminal closed) as an event of the GUI thread: the signal only wakes the
// event loop, and the handler runs there, inside RunHandler, like any other event. A signal
// ignored when the program started (as under nohup) stays ignored. Another call replaces the
// handler; an empty one gives the signals back their default, which ends the process at once.
void OnTerminationSignal(std::function<void()> handler);
