#pragma once

#include <atomic>
#include <mutex>
#include <vector>

struct sqlite3;

namespace quillo::database {

// Stops the statements of one piece of work (a load, or the store it opened): once interrupt() has
// run, on any thread, every connection it watches fails its running statement and every later one
// with SQLITE_INTERRUPT, and the work sees interrupted(). Shared by the thread that interrupts and
// those that do the work; a connection is forgotten before it closes.
class Interrupter
{
public:
    Interrupter();
    ~Interrupter();
    Interrupter(const Interrupter&) = delete;
    Interrupter& operator=(const Interrupter&) = delete;

    void interrupt();
    bool interrupted() const { return m_interrupted.load(std::memory_order_relaxed); }

    // interrupt() interrupts `db` from now until forget(db), which must come before it closes.
    void watch(sqlite3* db);
    void forget(sqlite3* db);

    // The process is exiting: interrupts every interrupter alive.
    static void interruptAll();

private:
    std::mutex m_lock;  // held while a watched connection is interrupted, so it cannot close meanwhile
    std::vector<sqlite3*> m_connections;
    std::atomic<bool> m_interrupted { false };
};

}  // namespace quillo::database
