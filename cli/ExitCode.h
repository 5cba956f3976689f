#pragma once

#include "messages/Messages.h"

// The exit status of quillo-export-cli, which scripts rely on.
namespace quillo::cli::exitCode {

inline constexpr int success = 0;
inline constexpr int failure = 1;  // the store could not be read, or the result not written
inline constexpr int usage = 2;  // the command line is not one the command understands, or names a
                                 // contacts file that cannot be read
inline constexpr int noAccess = 3;  // the history cannot be reached: no access, or no readable backup there
inline constexpr int notFound = 4;  // no listed conversation has the given id
inline constexpr int password = 5;  // the backup's password is missing or does not open it

// The status of a history that could not be opened for `reason`.
inline int of(MessagesError reason)
{
    switch (reason) {
    case MessagesError::noAccess:
    case MessagesError::notABackup:
    case MessagesError::unfinished:
    case MessagesError::noMessages:
        return noAccess;
    case MessagesError::needsPassword:
    case MessagesError::wrongPassword:
        return password;
    case MessagesError::openFailed:
    case MessagesError::queryFailed:
    case MessagesError::noRoom:
    case MessagesError::damaged:
        return failure;
    }
    return failure;
}

}  // namespace quillo::cli::exitCode
