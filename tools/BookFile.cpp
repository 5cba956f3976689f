#include "tools/BookFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "tools/Statement.h"

using namespace Qt::StringLiterals;

namespace quillo::tools {

BookFile::BookFile(const QString& path)
    : m_path(path)
{
    const std::string name = QFile::encodeName(path).toStdString();
    if (QFileInfo::exists(path)) {
        throw std::runtime_error("refusing to replace " + name);
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())
        || sqlite3_open_v2(
               QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw std::runtime_error("cannot create " + name);
    }
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // The write-ahead log's salts come from SQLite's random numbers: seeded, every book is the
    // same byte for byte each time it is written, its -wal and -shm too.
    sqlite3_test_control(SQLITE_TESTCTRL_PRNG_SEED, 1, nullptr);
}

BookFile::~BookFile()
{
    sqlite3_close(m_db);
    sqlite3_test_control(SQLITE_TESTCTRL_PRNG_SEED, 0, nullptr);  // random again
}

void BookFile::begin(const QByteArray& tables)
{
    execute(m_db, QByteArray(tables + "BEGIN").constData(), "cannot create the tables");
}

void BookFile::startTail()
{
    if (m_inTail) {
        return;
    }
    execute(m_db, "COMMIT; PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", "cannot switch to WAL mode");
    execute(m_db, "BEGIN", "cannot start writing");
    m_inTail = true;
}

// Without a tail the database is still in WAL mode, but SQLite makes no log until something is
// written to it.
void BookFile::finish()
{
    const bool tail = m_inTail;
    startTail();
    execute(m_db, "COMMIT", "cannot commit the rows");
    sqlite3_close(m_db);
    m_db = nullptr;
    if (tail && (!QFile::exists(m_path + u"-wal"_s) || !QFile::exists(m_path + u"-shm"_s))) {
        throw std::runtime_error("SQLite removed the write-ahead log on closing");
    }
}

std::optional<QString> orNull(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

}  // namespace quillo::tools
