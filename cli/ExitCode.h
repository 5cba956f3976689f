#pragma once

// The exit status of quillo-export-cli, which scripts rely on.
namespace quillo::cli::exitCode {

inline constexpr int success = 0;
inline constexpr int failure = 1;  // the store could not be read, or the result not written
inline constexpr int usage = 2;  // the command line is not one the command understands
inline constexpr int noAccess = 3;  // the Messages history cannot be read: the access screen's case
inline constexpr int notFound = 4;  // no listed conversation has the given id

}  // namespace quillo::cli::exitCode
