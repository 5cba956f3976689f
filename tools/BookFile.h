#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct sqlite3;

namespace quillo::tools {

// One address-book database being written: the rows first in rollback mode, then WAL mode for the
// tail, closed without a checkpoint so that the tail stays in the -wal. Throws std::runtime_error
// on failure.
class BookFile
{
public:
    // Creates the file and its folder; refuses to replace a file.
    explicit BookFile(const QString& path);
    ~BookFile();
    BookFile(const BookFile&) = delete;
    BookFile& operator=(const BookFile&) = delete;

    sqlite3* db() const { return m_db; }

    // Runs the schema script and starts the transaction of the rows.
    void begin(const QByteArray& tables);

    // Commits the rows so far into the database file; what follows goes to the log only.
    void startTail();

    // Commits and closes, leaving the log and its index beside the file when there is a tail.
    void finish();

private:
    QString m_path;
    sqlite3* m_db = nullptr;
    bool m_inTail = false;
};

// NULL for an empty text.
std::optional<QString> orNull(const QString& text);

}  // namespace quillo::tools
