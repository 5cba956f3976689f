#pragma once

#include <QString>

namespace quillo {

// Why a transcript could not be written into its folder.
enum class SaveProblem
{
    readOnly,  // the folder is on a read-only file system
    full,  // no room left on its disk, or the user's quota is used up
    missing,  // the folder is not there, or is no folder
    denied,  // the user may not write into it
    failed,  // any other failure of the disk or the file system
};

struct SaveFailure
{
    QString folder;  // where the transcript was to go
    SaveProblem problem = SaveProblem::failed;

    friend bool operator==(const SaveFailure&, const SaveFailure&) = default;
};

// The problem that the errno of a failed file operation stands for.
SaveProblem saveProblemOf(int error);

}  // namespace quillo
