#pragma once
// A program ended by SIGTERM, SIGINT or SIGHUP (kill, Ctrl+C, a closed terminal or session) leaves through
// its normal exit path: the signal quits the event loop, and the windows and their components are then
// destroyed as after a close, so that an office instance the program started ends and its temporary
// profile goes with it.

namespace widgets {

// Installs the handlers; call once the application object exists. The event loop then ends with the
// status 128 + the signal's number. A second signal of the same kind ends the program at once.
void quitOnTerminationSignals();

} // namespace widgets
