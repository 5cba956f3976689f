#pragma once

#include <mutex>

namespace quillo {

// The one lock under which a step is posted to another thread's event queue, and which the
// receiving thread takes and releases before the step runs. Qt's queue already orders posts among
// themselves, and each step after everything its posting thread did, but through futexes inside
// Qt that ThreadSanitizer cannot see; it sees this lock.
std::mutex& handOverLock();

}  // namespace quillo
