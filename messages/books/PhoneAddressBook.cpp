/*
 * Reads a phone's people in key order and joins them to their numbers and e-mail addresses, which
 * share one table and are told apart by `property`. A statement that cannot be prepared or a limit
 * passed gives up the whole book.
 */
#include "messages/books/PhoneAddressBook.h"

#include <optional>

#include "messages/Statement.h"
#include "messages/books/PeopleRows.h"

namespace quillo {

std::span<const char* const> PhoneAddressBook::tables() const
{
    static constexpr const char* read[] = { "ABPerson", "ABMultiValue" };
    return read;
}

// ABMultiValue.property: 3 is a phone number, 4 an e-mail address; the other properties (postal
// addresses, dates, URLs, ...) are not read.
std::optional<QList<AddressBookContact>> PhoneAddressBook::readDatabase(sqlite3* db) const
{
    // The column order is what readPeople expects: the key at 0, then the four names at 1 to 4.
    Statement people(db, "SELECT ROWID, First, Last, Nickname, Organization FROM ABPerson ORDER BY ROWID");
    if (!people.valid()) {
        return std::nullopt;
    }
    // Shared by the three reads below, so numbers and addresses leave less for names.
    BookBudget budget;
    const std::optional<OwnedValues> phones = ownedValues(db,
        "SELECT record_id, value FROM ABMultiValue WHERE property = 3 AND record_id IS NOT NULL"
        " ORDER BY record_id, UID",
        budget);
    const std::optional<OwnedValues> emails = ownedValues(db,
        "SELECT record_id, value FROM ABMultiValue WHERE property = 4 AND record_id IS NOT NULL"
        " ORDER BY record_id, UID",
        budget);
    if (!phones || !emails) {
        return std::nullopt;
    }
    return readPeople(people, *phones, *emails, budget);
}

}  // namespace quillo
