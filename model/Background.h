#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "messages/HandOver.h"

namespace quillo {

// Runs `task` on a background thread, detached: nobody waits for it, and as many tasks run at once
// as are started.
void runInBackground(std::function<void()> task);

// Waits until every background task and every thread of the platform layer has ended, then runs
// the results they posted to the main thread. Called on the main thread once the event loop has
// ended and before the process exits, so that every snapshot of the user's messages is removed
// and no transcript is left half written. When the work has not ended within 10 seconds, or a
// signal comes meanwhile, the process removes its snapshots and ends at once with `status` (128
// plus the signal's number for a signal).
void finishBackgroundWork(int status = 1);

// The process ends, its window closed or its command interrupted: interrupts the statements of
// every load and export still running (an interrupted export writes no file), then finishes the
// background work as above. A key derivation that an interrupted load abandoned is not waited for:
// when one still runs, the process then ends at once, as after the deadline.
void endBackgroundWork(int status);

// Posts `step` to the thread of `object`, handing over the caller's reference: the last reference
// to the object then goes on that thread, never on the background thread that posts. The hand-over
// holds handOverLock().
template <typename T, typename Step> void postTo(std::shared_ptr<T> object, Step step)
{
    T* target = object.get();
    const std::lock_guard posting(handOverLock());
    QMetaObject::invokeMethod(
        target,
        [object = std::move(object), step = std::move(step)]() mutable {
            {
                const std::lock_guard received(handOverLock());
            }
            step(*object);
        },
        Qt::QueuedConnection);
}

}  // namespace quillo
