/*
 * Looks up the user's name in the password database and their folders through Qt, afresh on each
 * call.
 */
#include "platform/xdg/XdgUserSession.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace quillo {

QString XdgUserSession::fullName() const
{
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_gecos == nullptr) {
        return {};
    }
    const QString gecos = QString::fromUtf8(entry->pw_gecos);
    // Without a comma indexOf gives -1, and left(-1) keeps the whole text: "Ann Lee,Room 5" and
    // "Ann Lee" both give "Ann Lee".
    return gecos.left(gecos.indexOf(u','));
}

QString XdgUserSession::downloadsFolder() const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

QString XdgUserSession::homeFolder() const
{
    return QDir::homePath();
}

}  // namespace quillo
