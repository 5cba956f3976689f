/*
 * Hands out one process-wide mutex, initialised thread-safely on first use.
 */
#include "messages/HandOver.h"

namespace quillo {

std::mutex& handOverLock()
{
    static std::mutex handing;
    return handing;
}

}  // namespace quillo
