#pragma once

namespace quillo {

// Turns the signals that stop a process (Ctrl-C, a logout, a kill) into an orderly end. The first
// SIGINT, SIGTERM or SIGHUP ends the event loop with 128 plus the signal's number, as shells tell,
// so that the process still waits for its background tasks and removes its snapshots of the
// history. One that comes once the process is exiting (after a first one, or once its event loop
// has ended) ends it at once through endNow(). A closed standard output makes writes fail instead
// of raising SIGPIPE. Call once, after the application object is made.
void endOnInterruption();

// The event loop has ended: from now on SIGINT, SIGTERM and SIGHUP end the process at once.
void beginExit();

// Removes every snapshot directory this process owns and ends it with `status` at once, without
// waiting for its threads and without running exit-time destructors.
[[noreturn]] void endNow(int status);

// While one lives, SIGINT, SIGTERM and SIGHUP end the process at once, as endNow() does, with 128
// plus the signal's number: for a wait that the event loop cannot end, such as a blocking read of
// standard input on the main thread.
class EndAtOnceOnSignal
{
public:
    EndAtOnceOnSignal();
    ~EndAtOnceOnSignal();
    EndAtOnceOnSignal(const EndAtOnceOnSignal&) = delete;
    EndAtOnceOnSignal& operator=(const EndAtOnceOnSignal&) = delete;
};

}  // namespace quillo
