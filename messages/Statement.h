#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <sqlite3.h>

#include <cstring>

namespace quillo {

// One prepared statement on a store's connection, finalised when it goes. A statement that cannot
// be prepared is simply not valid(); nobody is told why.
class Statement
{
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool valid() const { return m_statement != nullptr; }

    // False at the end of the rows and on any error alike; failed() tells them apart.
    bool next()
    {
        m_step = sqlite3_step(m_statement);
        return m_step == SQLITE_ROW;
    }

    // Whether the last step failed instead of reaching the end of the rows (a damaged page, an
    // I/O error): the rows read before it are then not all there are.
    bool failed() const { return m_step != SQLITE_ROW && m_step != SQLITE_DONE; }

    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }

    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }

    // The column as NUL-terminated UTF-8, ill-formed sequences replaced by U+FFFD; NULL is empty.
    QString text(int column) const { return QString::fromUtf8(utf8(column)); }

    // The column's bytes up to its first NUL, as SQLite holds them until the next step; NULL is empty.
    QByteArrayView utf8(int column) const
    {
        const auto chars = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        if (chars == nullptr) {
            return {};
        }
        const auto bytes = static_cast<size_t>(sqlite3_column_bytes(m_statement, column));
        return { chars, static_cast<qsizetype>(::strnlen(chars, bytes)) };
    }

    sqlite3_stmt* handle() const { return m_statement; }

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_step = SQLITE_DONE;
};

// Chat ids for a statement's IN list, in decimal joined by ",": integers written so, nothing but
// digits, minus signs and commas can enter the statement.
inline QByteArray decimalList(const QList<qint64>& ids)
{
    QByteArray list;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0) {
            list += ',';
        }
        list += QByteArray::number(ids[i]);
    }
    return list;
}

}  // namespace quillo
