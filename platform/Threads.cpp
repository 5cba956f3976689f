#include "platform/Threads.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quillo {

namespace {

// A thread whose work has ended is joined by the next start or by joinThreads(). The standard
// library's lock and condition, unlike Qt's futex-based ones, are visible to ThreadSanitizer.
class Threads
{
public:
    void start(std::function<void()> work)
    {
        const std::lock_guard guard(m_lock);
        joinEnded();
        m_threads.emplace_back([this, work = std::move(work)]() mutable {
            work();
            work = nullptr;  // what the work holds goes before it counts as ended
            const std::lock_guard ending(m_lock);
            m_ended.push_back(std::this_thread::get_id());
            --m_running;
            m_changed.notify_all();
        });
        ++m_running;  // counted once the thread exists; it cannot end before the lock is let go
    }

    bool joinAll(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_lock);
        const bool ended = m_changed.wait_until(lock, deadline, [this] { return m_running == 0; });
        joinEnded();
        return ended;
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

Threads& threads()
{
    // Never destroyed: a thread still running when the process ends after a missed deadline
    // would otherwise end it through std::terminate.
    static Threads* const running = new Threads();
    return *running;
}

}  // namespace

void startThread(std::function<void()> work)
{
    threads().start(std::move(work));
}

bool joinThreads(std::chrono::steady_clock::time_point deadline)
{
    return threads().joinAll(deadline);
}

}  // namespace quillo
