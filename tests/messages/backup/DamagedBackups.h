#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QString>

#include <memory>
#include <variant>

#include "messages/backup/Backup.h"

// What the tests of damaged and hostile backups share: the password of their encrypted backups,
// the folder they are written into and a reader that opens one.
namespace quillo::testing::damaged {

inline const QByteArray password = QByteArrayLiteral("correct horse");

inline QString temp(const QString& name)
{
    return QDir::temp().filePath(name);
}

using quillo::backup::Failure;
using quillo::backup::Keys;
using quillo::backup::Manifest;

inline std::variant<std::unique_ptr<Manifest>, Failure> openWith(
    const QString& backup, QByteArrayView secret, const QString& work)
{
    auto keys = quillo::backup::unlock(backup, secret);
    if (const auto* failure = std::get_if<Failure>(&keys)) {
        return *failure;
    }
    return Manifest::open(backup, std::get<std::shared_ptr<const Keys>>(keys), work);
}

}  // namespace quillo::testing::damaged
