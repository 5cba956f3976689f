#pragma once

#include <cstddef>
#include <optional>

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace quillo::tools {

// Runs a script of statements; throws std::runtime_error naming `what` when one fails.
void execute(sqlite3* db, const char* sql, const char* what);

// A prepared statement that is run again and again with new values.
class Statement
{
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the values to the parameters in order and steps to the end: QString binds text,
    // QByteArray a blob, nullptr and an empty std::optional NULL.
    template <typename... Values> void run(const Values&... values)
    {
        int index = 0;
        (bind(++index, values), ...);
        step();
    }

private:
    void bind(int index, qint64 value);
    void bind(int index, int value);
    void bind(int index, bool value);
    void bind(int index, const QString& value);
    void bind(int index, const QByteArray& value);
    void bind(int index, std::nullptr_t);

    template <typename T> void bind(int index, const std::optional<T>& value)
    {
        if (value) {
            bind(index, *value);
        } else {
            bind(index, nullptr);
        }
    }

    void check(int rc);
    void step();

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

}  // namespace quillo::tools
