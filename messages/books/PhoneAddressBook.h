#pragma once

#include "messages/books/FileBook.h"

namespace quillo {

// The contacts of a phone's AddressBook.sqlitedb: ABPerson by ROWID, each with the phone numbers
// and e-mail addresses of ABMultiValue by UID. Its full-text tables name a tokenizer that only the
// phone's own SQLite has, so no statement ever touches them.
class PhoneAddressBook : public FileBook
{
public:
    using FileBook::FileBook;

private:
    std::span<const char* const> tables() const override;
    std::optional<QList<AddressBookContact>> readDatabase(sqlite3* db) const override;
};

}  // namespace quillo
