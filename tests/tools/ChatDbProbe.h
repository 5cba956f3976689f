#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

// What the tests of tools/ use to look at the databases the writers leave: read-only connections,
// copies of the database files, and the body of an archived attributed string read the way the
// application reads it.
namespace quillo::tools::probe {

class ReadOnlyDatabase
{
public:
    explicit ReadOnlyDatabase(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            throw std::runtime_error("cannot open " + path.toStdString());
        }
    }
    ~ReadOnlyDatabase() { sqlite3_close(m_db); }
    ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
    ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;

    // Calls `each` with every row of the query; throws when the query fails.
    void forEachRow(const QString& sql, const std::function<void(sqlite3_stmt*)>& each) const
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in " + sql.toStdString());
        }
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            each(statement);
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in " + sql.toStdString());
        }
    }

    // The first column of the first row; throws when there is no row.
    qint64 number(const QString& sql) const
    {
        std::optional<qint64> value;
        forEachRow(sql, [&](sqlite3_stmt* row) {
            if (!value) {
                value = sqlite3_column_int64(row, 0);
            }
        });
        if (!value) {
            throw std::runtime_error("no row from " + sql.toStdString());
        }
        return *value;
    }

    QStringList texts(const QString& sql) const
    {
        QStringList values;
        forEachRow(sql, [&](sqlite3_stmt* row) {
            values.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 0))));
        });
        return values;
    }

    // A digest of every value of every row, with its type, in the query's order.
    QByteArray digest(const QString& sql) const
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        forEachRow(sql, [&](sqlite3_stmt* row) {
            for (int column = 0; column < sqlite3_column_count(row); ++column) {
                const int type = sqlite3_column_type(row, column);
                const char* bytes = static_cast<const char*>(sqlite3_column_blob(row, column));
                hash.addData(
                    QByteArray(QByteArray::number(type) + ':' + QByteArray::number(sqlite3_column_bytes(row, column))));
                hash.addData(QByteArrayView(bytes, sqlite3_column_bytes(row, column)));
            }
        });
        return hash.result();
    }

private:
    sqlite3* m_db = nullptr;
};

inline QByteArray columnBytes(sqlite3_stmt* row, int column)
{
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(row, column)), sqlite3_column_bytes(row, column));
}

// Copies chat.db, with its -wal and -shm when `withLog`, into `folder`; returns the copy's path.
inline QString copyDatabase(const QString& database, const QString& folder, bool withLog)
{
    const QString copy = QDir(folder).filePath(QStringLiteral("chat.db"));
    QStringList suffixes { QString() };
    if (withLog) {
        suffixes << QStringLiteral("-wal") << QStringLiteral("-shm");
    }
    for (const QString& suffix : suffixes) {
        if (!QFile::copy(database + suffix, copy + suffix)) {
            throw std::runtime_error("cannot copy " + QString(database + suffix).toStdString());
        }
    }
    return copy;
}

// The archive's compact integer at `at`, which is moved past it.
inline std::optional<quint64> compactInteger(const QByteArray& blob, qsizetype& at)
{
    if (at >= blob.size()) {
        return std::nullopt;
    }
    const quint8 lead = static_cast<quint8>(blob.at(at++));
    const int width = lead == 0x81 ? 2 : lead == 0x82 ? 4 : 0;
    if (lead < 0x80) {
        return lead;
    }
    if (width == 0 || at + width > blob.size()) {
        return std::nullopt;
    }
    quint64 value = 0;
    for (int i = 0; i < width; ++i) {
        value |= static_cast<quint64>(static_cast<quint8>(blob.at(at + i))) << (8 * i);
    }
    at += width;
    return value;
}

struct ArchivedBody
{
    QByteArray bytes;
    quint8 lengthLead = 0;  // the first byte of the length: the length itself, or 0x81 or 0x82
    qsizetype end = 0;  // the offset just past the bytes
};

// The body the way the application finds it: after the first "NSString", the first 0x2B within 16
// bytes, then the length in the archive's compact form, then that many bytes.
inline std::optional<ArchivedBody> archivedBody(const QByteArray& blob)
{
    const qsizetype name = blob.indexOf("NSString");
    const qsizetype plus = name < 0 ? -1 : blob.indexOf('\x2B', name + 8);
    if (plus < 0 || plus >= name + 8 + 16) {
        return std::nullopt;
    }
    qsizetype at = plus + 1;
    const quint8 lead = at < blob.size() ? static_cast<quint8>(blob.at(at)) : 0;
    const std::optional<quint64> length = compactInteger(blob, at);
    if (!length || at + static_cast<qsizetype>(*length) > blob.size()) {
        return std::nullopt;
    }
    const qsizetype end = at + static_cast<qsizetype>(*length);
    return ArchivedBody { blob.mid(at, end - at), lead, end };
}

}  // namespace quillo::tools::probe
