#include "messages/books/DatabaseCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include "messages/FileCopy.h"

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

sqlite3* openReadOnly(const QString& path)
{
    sqlite3* db = nullptr;
    if (!QFileInfo::exists(path)
        || sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

}  // namespace

DatabaseCopy::DatabaseCopy(const QString& original, const QString& folder)
{
    // A folder of its own inside the snapshot directory, private like it.
    if (folder.isEmpty() || !QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        return;
    }
    m_folder = folder;
    const QString name = QFileInfo(original).fileName();
    for (const QString& suffix : { QString(), u"-wal"_s, u"-shm"_s }) {
        if (QFileInfo::exists(original + suffix)) {
            copyWholeFile(original + suffix, QDir(folder).filePath(name + suffix));
        }
    }
    m_db = openReadOnly(QDir(folder).filePath(name));
}

DatabaseCopy::DatabaseCopy(const QString& privateCopy)
    : m_db(openReadOnly(privateCopy))
{
}

DatabaseCopy::~DatabaseCopy()
{
    sqlite3_close(m_db);
    if (!m_folder.isEmpty()) {
        QDir(m_folder).removeRecursively();
    }
}

}  // namespace quillo
