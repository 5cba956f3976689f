#pragma once

#include <QString>

#include "tools/BackupWriter.h"
#include "tools/SampleHistory.h"

namespace quillo::tools {

// The messages' place in a backup.
inline const QString messagesDomain = QStringLiteral("HomeDomain");
inline const QString messagesPath = QStringLiteral("Library/SMS/sms.db");
// The phone's address book, in the same domain.
inline const QString phoneBookPath = QStringLiteral("Library/AddressBook/AddressBook.sqlitedb");

// Writes a phone's sms.db: the sample history of writeSampleHistory for the same seed, count and
// shape, with every date in nanoseconds as iOS stores them, checkpointed into one file at `path`.
void writeSampleSmsDb(const QString& path, quint64 seed, qint64 messageCount, const HistoryShape& shape = {});

// Adds the phone's address book of writeSamplePhoneAddressBook, its last person only in the
// AddressBook.sqlitedb-wal, with that log and its index, at phoneBookPath. `damage` goes to the
// database itself.
void addSamplePhoneBook(BackupWriter& writer, FileDamage damage = FileDamage::none);

// Writes a backup into `folder` holding that sms.db, the phone's address book (addSamplePhoneBook)
// and some forty other files and directories of several domains, of protection classes 1 to 4.
// The writer is returned unfinished, so a caller may add files or damage it before finishing it.
std::unique_ptr<BackupWriter> startSampleBackup(
    const QString& folder, qint64 messageCount, const BackupOptions& options = {}, const HistoryShape& shape = {});

// The same, finished.
void writeSampleBackup(
    const QString& folder, qint64 messageCount, const BackupOptions& options = {}, const HistoryShape& shape = {});

}  // namespace quillo::tools
