#include "model/Background.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>

#include "messages/KeyDerivation.h"
#include "messages/database/Interrupter.h"
#include "platform/Interruption.h"
#include "platform/Threads.h"

using namespace std::chrono_literals;

namespace quillo {

namespace {

// How long an exiting process waits for its background work before it ends without it.
constexpr auto exitDeadline = 10s;

}  // namespace

void runInBackground(std::function<void()> task)
{
    startThread(std::move(task));
}

// A result that runs on the main thread may start more work (the answer to a permission request
// starts a load), which is waited for in turn, under the same deadline.
void finishBackgroundWork(int status)
{
    beginExit();
    const auto deadline = std::chrono::steady_clock::now() + exitDeadline;
    bool ended = false;
    while (!ended) {
        if (!joinThreads(deadline)) {
            endNow(status);
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ended = joinThreads(std::chrono::steady_clock::now());
    }
}

// A key derivation cannot be interrupted part-way; the cryptographic library would be torn down
// under it by the exit-time destructors.
void endBackgroundWork(int status)
{
    database::Interrupter::interruptAll();
    finishBackgroundWork(status);
    if (derivationsRunning()) {
        endNow(status);
    }
}

}  // namespace quillo
