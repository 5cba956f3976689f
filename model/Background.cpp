#include "model/Background.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace quillo {

namespace {

// One thread per task, so that loads and saves never queue behind each other. A thread whose task
// has ended is joined by the next start or by finishBackgroundWork(). The standard library's lock
// and condition, unlike Qt's futex-based ones, are visible to ThreadSanitizer.
class Tasks
{
public:
    void start(std::function<void()> task)
    {
        const std::lock_guard guard(m_lock);
        joinEnded();
        m_threads.emplace_back([this, task = std::move(task)]() mutable {
            task();
            task = nullptr;  // what the task holds goes before it counts as ended
            const std::lock_guard ending(m_lock);
            m_ended.push_back(std::this_thread::get_id());
            --m_running;
            m_changed.notify_all();
        });
        ++m_running;  // counted once the thread exists; it cannot end before the lock is let go
    }

    void waitForAll()
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_running == 0; });
        joinEnded();
    }

private:
    void joinEnded()
    {
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (std::find(m_ended.begin(), m_ended.end(), it->get_id()) == m_ended.end()) {
                ++it;
                continue;
            }
            it->join();
            it = m_threads.erase(it);
        }
        m_ended.clear();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::list<std::thread> m_threads;
    std::vector<std::thread::id> m_ended;
    int m_running = 0;
};

Tasks& tasks()
{
    // Never destroyed: a thread still running when the process exits would otherwise end it through
    // std::terminate.
    static Tasks* const running = new Tasks();
    return *running;
}

}  // namespace

void runInBackground(std::function<void()> task)
{
    tasks().start(std::move(task));
}

void handOver()
{
    static std::mutex handing;
    const std::lock_guard guard(handing);
}

void finishBackgroundWork()
{
    tasks().waitForAll();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace quillo
