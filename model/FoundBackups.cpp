#include "model/FoundBackups.h"

#include <QDir>

#include <algorithm>

#include "messages/BackupSource.h"

namespace quillo {

FoundBackups findBackupsIn(const QString& folder)
{
    FoundBackups found { backup::findBackups(folder), {} };
    // What findBackups leaves out is read again on its own, to tell why.
    const auto children = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& child : children) {
        const QString path = child.absoluteFilePath();
        const bool readable = std::any_of(found.readable.cbegin(), found.readable.cend(),
            [&](const backup::Info& info) { return info.path == path; });
        if (readable) {
            continue;
        }
        const auto info = backup::readInfo(path);
        const auto* failure = std::get_if<backup::Failure>(&info);
        found.unreadable.append({ path, failure != nullptr ? backupFailureReason(*failure) : MessagesError::noAccess });
    }
    return found;
}

}  // namespace quillo
