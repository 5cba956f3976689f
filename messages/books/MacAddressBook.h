#pragma once

#include "messages/books/FileBook.h"

namespace quillo {

// The contacts of a Mac's AddressBook-v22.abcddb, a Core Data store: the records of the contact
// entity by key, each with its numbers and addresses by their ordering index, then their key.
// The store holds groups and containers in the same table, and the contact entity's number
// differs between versions of the model, so it is looked up in each database.
class MacAddressBook : public FileBook
{
public:
    using FileBook::FileBook;

private:
    std::span<const char* const> tables() const override;
    std::optional<QList<AddressBookContact>> readDatabase(sqlite3* db) const override;
};

}  // namespace quillo
