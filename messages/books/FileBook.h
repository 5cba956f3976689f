#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <span>

#include "messages/AddressBook.h"
#include "messages/database/Interrupter.h"

struct sqlite3;

namespace quillo {

// An address book kept in one SQLite database file of another system. Reading copies the file
// (and its write-ahead log) into a folder of its own and reads the copy; the folder goes with
// the read. A file that is a private copy already is read where it lies. A file that is not
// there, a copy that cannot be opened, a table that is a view or a virtual table, or a read past
// any of its bounds (DatabaseCopy, BookBudget) delivers nothing at all: the book is dropped whole.
class FileBook : public AddressBook
{
public:
    // `copyFolder` must not exist yet; it is made inside a private snapshot directory.
    // `interrupter`, the load's, stops the read.
    FileBook(QString original, QString copyFolder, std::shared_ptr<database::Interrupter> interrupter = nullptr);
    // `privateCopy` is a copy already, inside a private snapshot directory: read where it lies.
    explicit FileBook(QString privateCopy, std::shared_ptr<database::Interrupter> interrupter = nullptr);

    // Authorized when the original is a file; asks nobody.
    ContactsAuthorization status() const override;

    void readContacts(const std::function<void(const AddressBookContact&)>& each) const override;

    // Answers at once, on the calling thread, with the status.
    void requestAccess(std::function<void(bool granted)> answer) const override;

protected:
    // The tables the book's statements read.
    virtual std::span<const char* const> tables() const = 0;
    // The contacts of the open copy, in order; nothing when any read fails.
    virtual std::optional<QList<AddressBookContact>> readDatabase(sqlite3* db) const = 0;

private:
    QString m_original;
    QString m_copyFolder;
    std::shared_ptr<database::Interrupter> m_interrupter;
    bool m_inPlace = false;  // m_original is a private copy
};

}  // namespace quillo
