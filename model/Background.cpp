#include "model/Background.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

namespace quillo {

namespace {

QThreadPool& pool()
{
    // Loads and saves never wait for each other, so the pool never makes one queue behind another.
    static QThreadPool* const tasks = [] {
        auto* created = new QThreadPool();
        created->setMaxThreadCount(256);
        return created;
    }();
    return *tasks;
}

}  // namespace

void runInBackground(std::function<void()> task)
{
    pool().start(std::move(task));
}

void finishBackgroundWork()
{
    pool().waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace quillo
