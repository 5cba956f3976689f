#include "model/Background.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>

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

}  // namespace quillo
