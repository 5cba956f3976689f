#include "tests/support/PageDamage.h"

#include <QFile>
#include <QList>
#include <QSet>

#include <sqlite3.h>

namespace quillo::testing {

namespace {

constexpr qint64 walHeaderBytes = 32;
constexpr qint64 frameHeaderBytes = 24;

struct Pages
{
    qint64 size = 0;
    QList<qint64> leaves;  // in page order
};

// The page size and the leaf pages of `table`, through SQLite's dbstat table. The file is opened
// read-only and left as it was.
Pages leafPages(const QString& database, const QString& table)
{
    Pages pages;
    sqlite3* db = nullptr;
    sqlite3_stmt* rows = nullptr;
    const QByteArray sql = "SELECT pageno, (SELECT page_size FROM pragma_page_size) FROM dbstat WHERE name = '"
        + table.toUtf8() + "' AND pagetype = 'leaf' ORDER BY pageno";
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql.constData(), -1, &rows, nullptr) == SQLITE_OK) {
        while (sqlite3_step(rows) == SQLITE_ROW) {
            pages.leaves.append(sqlite3_column_int64(rows, 0));
            pages.size = sqlite3_column_int64(rows, 1);
        }
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return pages;
}

// The pages that have a frame in the write-ahead log: each frame starts with its page number, as
// a 32-bit big-endian integer.
QSet<qint64> pagesInLog(const QString& log, qint64 pageSize)
{
    QSet<qint64> pages;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) {
        return pages;
    }
    const QByteArray bytes = file.readAll();
    for (qint64 at = walHeaderBytes; at + frameHeaderBytes + pageSize <= bytes.size();
         at += frameHeaderBytes + pageSize) {
        const auto byte = [&](qint64 i) { return qint64(static_cast<unsigned char>(bytes[at + i])); };
        pages.insert(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
    }
    return pages;
}

}  // namespace

qint64 damageMiddlePage(const QString& database, const QString& table)
{
    const Pages pages = leafPages(database, table);
    const QSet<qint64> logged = pagesInLog(database + QStringLiteral("-wal"), pages.size);
    QList<qint64> candidates;
    for (const qint64 page : pages.leaves) {
        if (!logged.contains(page) && page > 1) {
            candidates.append(page);
        }
    }
    if (candidates.isEmpty()) {
        return 0;
    }
    const qint64 page = candidates[candidates.size() / 2];
    QFile file(database);
    // 0xA5 is no b-tree page type (2, 5, 10 or 13), so SQLite refuses the page as soon as it reads it.
    const QByteArray garbage(pages.size, '\xA5');
    if (!file.open(QIODevice::ReadWrite) || !file.seek((page - 1) * pages.size) || file.write(garbage) != pages.size) {
        return 0;
    }
    return page;
}

}  // namespace quillo::testing
