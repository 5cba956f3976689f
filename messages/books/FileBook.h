#pragma once

#include <QString>

#include "messages/AddressBook.h"

struct sqlite3;

namespace quillo {

// An address book kept in one SQLite database file of another system. Reading copies the file
// (and its write-ahead log) into a folder of its own and reads the copy; the folder goes with
// the read. A file that is a private copy already is read where it lies. A file that is not
// there, or a copy that cannot be opened, delivers nothing.
class FileBook : public AddressBook
{
public:
    // `copyFolder` must not exist yet; it is made inside a private snapshot directory.
    FileBook(QString original, QString copyFolder);
    // `privateCopy` is a copy already, inside a private snapshot directory: read where it lies.
    explicit FileBook(QString privateCopy);

    // Authorized when the original is a file; asks nobody.
    ContactsAuthorization status() const override;

    void readContacts(const std::function<void(const AddressBookContact&)>& each) const override;

    // Answers at once, on the calling thread, with the status.
    void requestAccess(std::function<void(bool granted)> answer) const override;

protected:
    // Delivers the contacts of the open copy, in order.
    virtual void readDatabase(sqlite3* db, const std::function<void(const AddressBookContact&)>& each) const = 0;

private:
    QString m_original;
    QString m_copyFolder;
    bool m_inPlace = false;  // m_original is a private copy
};

}  // namespace quillo
