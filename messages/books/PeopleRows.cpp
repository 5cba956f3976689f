#include "messages/books/PeopleRows.h"

#include <sqlite3.h>

#include "messages/Statement.h"

namespace quillo {

std::optional<OwnedValues> ownedValues(sqlite3* db, const char* sql)
{
    Statement rows(db, sql);
    if (!rows.valid()) {
        return std::nullopt;
    }
    OwnedValues values;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(rows.handle())) == SQLITE_ROW) {
        if (QString value = rows.text(1); !value.isEmpty()) {
            values[rows.integer(0)].append(std::move(value));
        }
    }
    if (step != SQLITE_DONE) {
        return std::nullopt;
    }
    return values;
}

void deliverPeople(Statement& people, const OwnedValues& phones, const OwnedValues& emails,
    const std::function<void(const AddressBookContact&)>& each)
{
    while (people.next()) {
        const qint64 key = people.integer(0);
        each({
            .givenName = people.text(1),
            .familyName = people.text(2),
            .nickname = people.text(3),
            .organization = people.text(4),
            .phoneNumbers = phones.value(key),
            .emailAddresses = emails.value(key),
        });
    }
}

}  // namespace quillo
