#include "tests/support/Sql.h"

#include <QFile>

#include <sqlite3.h>

namespace quillo::testing {

bool execute(const QString& database, const QString& sql)
{
    sqlite3* db = nullptr;
    bool done
        = sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    done = done && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

}  // namespace quillo::testing
