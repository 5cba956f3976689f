#pragma once

namespace quillo {

// Turns the signals that stop a process (Ctrl-C, a logout, a kill) into an orderly end. SIGINT,
// SIGTERM and SIGHUP end the event loop with 128 plus the signal's number, as shells tell, so that
// the process still waits for its background tasks and removes its snapshot of the history; they
// are ignored once the loop has ended. A closed standard output makes writes fail instead of
// raising SIGPIPE. Call once, after the application object is made.
void endOnInterruption();

}  // namespace quillo
