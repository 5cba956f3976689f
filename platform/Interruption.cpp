#include "platform/Interruption.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include "messages/OwnedSnapshots.h"
#include "messages/SnapshotDirectory.h"

namespace quillo {

namespace {

constexpr int signalBase = 128;

// The signal handler only writes the signal's number into `received`; the watcher thread reads it
// and, for a first signal, passes it on through `ending` to the event loop.
struct Pipe
{
    int read = -1;
    int write = -1;
};
Pipe received;
Pipe ending;

std::atomic<bool> exiting { false };
std::atomic<bool> atOnce { false };

// Writing never blocks: a signal handler must not wait, and a full pipe already holds a signal
// that ends the process.
bool makePipe(Pipe& pipe)
{
    int ends[2] = { -1, -1 };
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    pipe = { ends[0], ends[1] };
    return ::fcntl(pipe.write, F_SETFL, O_NONBLOCK) == 0;
}

void recordSignal(int number)
{
    const int interrupted = errno;  // the interrupted code may be about to read it
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(received.write, &byte, 1);
    errno = interrupted;
}

void onSignal(unsigned char number)
{
    if (exiting.exchange(true) || atOnce) {
        endNow(signalBase + number);
    }
    [[maybe_unused]] const ssize_t written = ::write(ending.write, &number, 1);
}

// Runs on the watcher thread, the one thread of ours that is never joined: it lives as long as the
// process, blocked in read() until a signal comes, and touches nothing that exit-time destructors
// destroy. Unlike the event loop, it is free while the main thread waits for background work or
// is stuck in a call.
void watch()
{
    for (;;) {
        unsigned char number = 0;
        const ssize_t got = ::read(received.read, &number, 1);
        if (got == 1) {
            onSignal(number);
        } else if (got == 0 || errno != EINTR) {
            return;
        }
    }
}

void endTheLoop()
{
    unsigned char number = 0;
    if (::read(ending.read, &number, 1) == 1) {
        QCoreApplication::exit(signalBase + number);
    }
}

void handle(int number, void (*handler)(int))
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

}  // namespace

void endOnInterruption()
{
    handle(SIGPIPE, SIG_IGN);
    if (!makePipe(received) || !makePipe(ending) || ::fcntl(ending.read, F_SETFL, O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(ending.read, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, endTheLoop);
    std::thread(watch).detach();
    for (const int number : { SIGINT, SIGTERM, SIGHUP }) {
        handle(number, recordSignal);
    }
}

void beginExit()
{
    exiting = true;
}

EndAtOnceOnSignal::EndAtOnceOnSignal()
{
    atOnce = true;
}

EndAtOnceOnSignal::~EndAtOnceOnSignal()
{
    atOnce = false;
}

void endNow(int status)
{
    ownedSnapshots::removeAllForGood(removeSnapshotDirectory);
    ::_exit(status);
}

}  // namespace quillo
