#include "messages/books/PhoneAddressBook.h"

#include <optional>

#include "messages/Statement.h"
#include "messages/books/PeopleRows.h"

namespace quillo {

// ABMultiValue.property: 3 is a phone number, 4 an e-mail address; the other properties (postal
// addresses, dates, URLs, ...) are not read.
void PhoneAddressBook::readDatabase(sqlite3* db, const std::function<void(const AddressBookContact&)>& each) const
{
    Statement people(db, "SELECT ROWID, First, Last, Nickname, Organization FROM ABPerson ORDER BY ROWID");
    if (!people.valid()) {
        return;
    }
    const std::optional<OwnedValues> phones = ownedValues(db,
        "SELECT record_id, value FROM ABMultiValue WHERE property = 3 AND record_id IS NOT NULL"
        " ORDER BY record_id, UID");
    const std::optional<OwnedValues> emails = ownedValues(db,
        "SELECT record_id, value FROM ABMultiValue WHERE property = 4 AND record_id IS NOT NULL"
        " ORDER BY record_id, UID");
    if (phones && emails) {
        deliverPeople(people, *phones, *emails, each);
    }
}

}  // namespace quillo
