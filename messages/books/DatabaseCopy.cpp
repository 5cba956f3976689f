/*
 * Opens an address-book database read-only under a value-length limit, a deadline and an
 * interrupter, either from a copy it makes or from one already made. The deadline is set before
 * any file is copied, so time spent copying counts against it. A failed step throws nothing: it
 * leaves connection() null and onlyTables() false.
 */
#include "messages/books/DatabaseCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

#include <sqlite3.h>

#include "messages/FileCopy.h"

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

database::Bounds boundsOf(std::shared_ptr<database::Interrupter> interrupter, std::chrono::milliseconds bound)
{
    return { .longestValue = database::smallLongestValue,
        .deadline = std::chrono::steady_clock::now() + bound,
        .interrupter = std::move(interrupter) };
}

}  // namespace

DatabaseCopy::DatabaseCopy(const QString& original, const QString& folder,
    std::shared_ptr<database::Interrupter> interrupter, std::chrono::milliseconds bound)
    : m_bounds(boundsOf(std::move(interrupter), bound))
{
    // A folder of its own inside the snapshot directory, private like it.
    if (folder.isEmpty() || !QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        return;
    }
    // Set only after mkdir succeeds, which it does not for a folder that exists already, so the
    // destructor never deletes a folder this object did not make.
    m_folder = folder;
    const QString name = QFileInfo(original).fileName();
    // SQLite looks for the log and index beside the database under its name plus these suffixes,
    // so the copies keep the names; without the log, recent commits would be missing.
    for (const QString& suffix : { QString(), u"-wal"_s, u"-shm"_s }) {
        if (QFileInfo::exists(original + suffix)) {
            copyWholeFile(original + suffix, QDir(folder).filePath(name + suffix));
        }
    }
    open(QDir(folder).filePath(name));
}

DatabaseCopy::DatabaseCopy(
    const QString& privateCopy, std::shared_ptr<database::Interrupter> interrupter, std::chrono::milliseconds bound)
    : m_bounds(boundsOf(std::move(interrupter), bound))
{
    open(privateCopy);
}

void DatabaseCopy::open(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        return;
    }
    m_db = std::make_unique<database::OutsideDatabase>(QFile::encodeName(path), SQLITE_OPEN_READONLY, m_bounds);
}

DatabaseCopy::~DatabaseCopy()
{
    // The connection closes before its files are deleted.
    m_db.reset();
    if (!m_folder.isEmpty()) {
        QDir(m_folder).removeRecursively();
    }
}

}  // namespace quillo
