/*
 * Reduces the errno of a failed file operation to the few problems a user is told of.
 */
#include "model/SaveFailure.h"

#include <cerrno>

namespace quillo {

SaveProblem saveProblemOf(int error)
{
    switch (error) {
    case EROFS:
        return SaveProblem::readOnly;
    case ENOSPC:
    case EDQUOT:
    // A file over the size limit counts as full too.
    case EFBIG:
        return SaveProblem::full;
    case ENOENT:
    case ENOTDIR:
        return SaveProblem::missing;
    case EACCES:
    case EPERM:
        return SaveProblem::denied;
    default:
        return SaveProblem::failed;
    }
}

}  // namespace quillo
