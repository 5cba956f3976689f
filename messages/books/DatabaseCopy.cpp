#include "messages/books/DatabaseCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include "messages/FileCopy.h"

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

// SQLite asks every this many virtual-machine steps whether to stop.
constexpr int stepsBetweenChecks = 1000;

int pastDeadline(void* deadline)
{
    const auto& until = *static_cast<const std::chrono::steady_clock::time_point*>(deadline);
    return std::chrono::steady_clock::now() > until ? 1 : 0;
}

}  // namespace

DatabaseCopy::DatabaseCopy(const QString& original, const QString& folder, std::chrono::milliseconds bound)
    : m_deadline(std::chrono::steady_clock::now() + bound)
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
    open(QDir(folder).filePath(name));
}

DatabaseCopy::DatabaseCopy(const QString& privateCopy, std::chrono::milliseconds bound)
    : m_deadline(std::chrono::steady_clock::now() + bound)
{
    open(privateCopy);
}

void DatabaseCopy::open(const QString& path)
{
    if (!QFileInfo::exists(path)
        || sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    sqlite3_progress_handler(m_db, stepsBetweenChecks, pastDeadline, &m_deadline);
}

DatabaseCopy::~DatabaseCopy()
{
    sqlite3_close(m_db);
    if (!m_folder.isEmpty()) {
        QDir(m_folder).removeRecursively();
    }
}

}  // namespace quillo
