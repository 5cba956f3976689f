/*
 * Gives tests direct access to a database file through SQLite's C API, with a connection opened
 * and closed on each call. contents() is built on rows(), which it calls once for the table names
 * and then once per table. A query that cannot be opened or prepared answers an empty list, like
 * one without rows.
 */
#include "tests/support/Sql.h"

#include <QFile>

#include <sqlite3.h>

namespace quillo::testing {

bool execute(const QString& database, const QString& sql)
{
    sqlite3* db = nullptr;
    bool done
        = sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    // sqlite3_exec stops at the first failing statement; those before it stay in effect unless
    // `sql` opened a transaction.
    done = done && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

QStringList rows(const QString& database, const char* sql)
{
    QStringList found;
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK) {
        while (sqlite3_step(query) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(query); ++i) {
                // A NULL column gives a null pointer, so it reads as empty text, just as '' does.
                columns.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, i))));
            }
            found.append(columns.join(u'|'));
        }
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return found;
}

QStringList contents(const QString& database)
{
    QStringList all;
    const char* tables
        = "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_stat%' ESCAPE '\\' "
          "ORDER BY name";
    for (const QString& table : rows(database, tables)) {
        QStringList tableRows = rows(database, QByteArray("SELECT * FROM \"" + table.toUtf8() + '"').constData());
        // SELECT without ORDER BY promises no order, so sorting lets equal tables compare equal.
        tableRows.sort();
        all.append(table);
        all.append(tableRows);
    }
    return all;
}

}  // namespace quillo::testing
