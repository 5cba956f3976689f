#include "platform/Interruption.h"

#include <csignal>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace quillo {

namespace {

constexpr int signalBase = 128;

// The signal handler only writes the signal's number here; the event loop reads it.
int signalPipe[2] = { -1, -1 };

void recordSignal(int number)
{
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void endTheLoop()
{
    unsigned char number = 0;
    if (::read(signalPipe[0], &number, 1) == 1) {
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
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, endTheLoop);
    for (const int number : { SIGINT, SIGTERM, SIGHUP }) {
        handle(number, recordSignal);
    }
}

}  // namespace quillo
