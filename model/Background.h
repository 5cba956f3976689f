#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <utility>

namespace quillo {

// Runs `task` on a background thread, detached: nobody waits for it, and as many tasks run at once
// as are started.
void runInBackground(std::function<void()> task);

// Waits until every background task has ended, then runs the results they posted to the main
// thread. Called once on the main thread before the process exits, so that every snapshot of the
// user's messages is removed and no transcript is left half written.
void finishBackgroundWork();

// Takes and releases one lock, on the posting thread before a step is posted and on the receiving
// thread before it runs. Qt's event queue already orders the step after everything the posting
// thread did, but through a futex inside Qt that ThreadSanitizer cannot see; it sees this lock.
void handOver();

// Posts `step` to the thread of `object`, handing over the caller's reference: the last reference
// to the object then goes on that thread, never on the background thread that posts.
template <typename T, typename Step> void postTo(std::shared_ptr<T> object, Step step)
{
    T* target = object.get();
    handOver();
    QMetaObject::invokeMethod(
        target,
        [object = std::move(object), step = std::move(step)]() mutable {
            handOver();
            step(*object);
        },
        Qt::QueuedConnection);
}

}  // namespace quillo
