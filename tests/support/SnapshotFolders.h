#pragma once

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "messages/SpillDirectory.h"

namespace quillo::testing {

// The store's snapshot folders that stand in the temporary directory, those still being made
// included; tests expect none once their stores are gone. The directory of this process's SQLite
// temporary files, which lives as long as the process, is not one of them.
inline QStringList snapshotFolders()
{
    QStringList folders
        = QDir::temp().entryList({ QStringLiteral("quillo-export-*"), QStringLiteral("quillo-unlocked-*") },
            QDir::AllEntries | QDir::Hidden | QDir::System);
    folders.removeAll(QFileInfo(spillDirectory()).fileName());
    return folders;
}

}  // namespace quillo::testing
