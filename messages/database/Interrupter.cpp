/*
 * Keeps a list of watched connections in each interrupter, and a process-wide list of the
 * interrupters themselves, so that one call can stop one piece of work or all of them.
 */
#include "messages/database/Interrupter.h"

#include <algorithm>

#include <sqlite3.h>

namespace quillo::database {

namespace {

// Every interrupter alive, for the exit. Never destroyed: a thread may still use one while the
// process ends.
struct Living
{
    std::mutex lock;
    std::vector<Interrupter*> all;
};

Living& living()
{
    static Living* const alive = new Living();
    return *alive;
}

}  // namespace

Interrupter::Interrupter()
{
    Living& alive = living();
    const std::lock_guard guard(alive.lock);
    alive.all.push_back(this);
}

Interrupter::~Interrupter()
{
    Living& alive = living();
    // Waits for a running interruptAll(), which therefore never meets a destroyed interrupter.
    const std::lock_guard guard(alive.lock);
    alive.all.erase(std::find(alive.all.begin(), alive.all.end(), this));
}

void Interrupter::interrupt()
{
    const std::lock_guard guard(m_lock);
    // sqlite3_interrupt reaches just the statements running now; the flag stays set, and later
    // statements stop when their progress handler reads it.
    m_interrupted = true;
    for (sqlite3* db : m_connections) {
        sqlite3_interrupt(db);
    }
}

void Interrupter::watch(sqlite3* db)
{
    const std::lock_guard guard(m_lock);
    m_connections.push_back(db);
}

void Interrupter::forget(sqlite3* db)
{
    const std::lock_guard guard(m_lock);
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), db), m_connections.end());
}

void Interrupter::interruptAll()
{
    Living& alive = living();
    // Takes the list's lock, then each interrupter's own; no method here takes them in the
    // opposite order, which could deadlock.
    const std::lock_guard guard(alive.lock);
    for (Interrupter* interrupter : alive.all) {
        interrupter->interrupt();
    }
}

}  // namespace quillo::database
