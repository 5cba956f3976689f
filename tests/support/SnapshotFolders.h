#pragma once

#include <QDir>
#include <QStringList>

namespace quillo::testing {

// The store's snapshot folders that stand in the temporary directory; tests expect none once
// their stores are gone.
inline QStringList snapshotFolders()
{
    return QDir::temp().entryList(
        { QStringLiteral("quillo-export-*") }, QDir::AllEntries | QDir::Hidden | QDir::System);
}

}  // namespace quillo::testing
