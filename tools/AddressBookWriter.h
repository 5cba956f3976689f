#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quillo::tools {

// One person of a written address book; empty texts are written as NULL.
struct BookPerson
{
    QString first {};
    QString last {};
    QString nickname {};
    QString organization {};
    QStringList phones {};
    QStringList emails {};
    QStringList messaging {};  // instant-messaging addresses, which no reader of names takes
};

// A Mac's Contacts database (a Core Data store). A group record follows every second person, so
// that contacts and groups are mixed in the record table; a container record comes first.
struct MacBook
{
    qint64 contactEntity = 22;  // the number of the contact entity in this version of the model
    QList<BookPerson> people {};
    QStringList groups {};
    qsizetype walTail = 0;  // how many of the last people are only in the write-ahead log
};

// A phone's address book.
struct PhoneBook
{
    QList<BookPerson> people {};
    QStringList groups {};
    qsizetype walTail = 0;  // how many of the last people are only in the write-ahead log
};

// Writes the database at `path` (its folder made as needed) in WAL mode, with its -wal and -shm
// left beside it as an application that is still running leaves them. Each person's numbers and
// addresses are written last first, so that their keys run against their order and only the
// ordering index keeps it. Throws std::runtime_error on failure, also when a file is at `path`.
void writeMacAddressBook(const QString& path, const MacBook& book);

// As above, for a phone's AddressBook.sqlitedb, full-text table included; values are written in
// order, as their UIDs keep it.
void writePhoneAddressBook(const QString& path, const PhoneBook& book);

}  // namespace quillo::tools
