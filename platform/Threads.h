#pragma once

#include <chrono>
#include <functional>

namespace quillo {

// Starts `work` on a thread of its own, detached from the caller: nobody waits for it, and as
// many run at once as are started. The process joins them all (joinThreads) before it exits.
void startThread(std::function<void()> work);

// Waits until every thread started so far has ended, until `deadline` at the latest, and joins
// those that ended. Answers whether none is left running. Called on the main thread.
bool joinThreads(std::chrono::steady_clock::time_point deadline);

}  // namespace quillo
