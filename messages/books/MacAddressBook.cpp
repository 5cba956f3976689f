#include "messages/books/MacAddressBook.h"

#include <QByteArray>

#include <optional>

#include "messages/Statement.h"
#include "messages/books/PeopleRows.h"

namespace quillo {

namespace {

// Z_PRIMARYKEY has a row per entity of the model; Z_ENT in a record row names its entity.
std::optional<qint64> contactEntity(sqlite3* db)
{
    Statement entity(db, "SELECT Z_ENT FROM Z_PRIMARYKEY WHERE Z_NAME = 'ABCDContact'");
    if (!entity.valid() || !entity.next() || entity.isNull(0)) {
        return std::nullopt;
    }
    return entity.integer(0);
}

}  // namespace

std::span<const char* const> MacAddressBook::tables() const
{
    static constexpr const char* read[] = { "Z_PRIMARYKEY", "ZABCDRECORD", "ZABCDPHONENUMBER", "ZABCDEMAILADDRESS" };
    return read;
}

std::optional<QList<AddressBookContact>> MacAddressBook::readDatabase(sqlite3* db) const
{
    const std::optional<qint64> entity = contactEntity(db);
    if (!entity) {
        return std::nullopt;
    }
    const QByteArray sql = "SELECT Z_PK, ZFIRSTNAME, ZLASTNAME, ZNICKNAME, ZORGANIZATION FROM ZABCDRECORD"
                           " WHERE Z_ENT = "
        + QByteArray::number(*entity) + " ORDER BY Z_PK";
    Statement people(db, sql.constData());
    if (!people.valid()) {
        return std::nullopt;
    }
    BookBudget budget;
    // Scanning a whole table and sorting it costs half as much as walking its owner index, which
    // looks every row up in the table again.
    const std::optional<OwnedValues> phones = ownedValues(db,
        "SELECT ZOWNER, ZFULLNUMBER FROM ZABCDPHONENUMBER NOT INDEXED WHERE ZOWNER IS NOT NULL"
        " ORDER BY ZOWNER, ZORDERINGINDEX, Z_PK",
        budget);
    const std::optional<OwnedValues> emails = ownedValues(db,
        "SELECT ZOWNER, ZADDRESS FROM ZABCDEMAILADDRESS NOT INDEXED WHERE ZOWNER IS NOT NULL"
        " ORDER BY ZOWNER, ZORDERINGINDEX, Z_PK",
        budget);
    if (!phones || !emails) {
        return std::nullopt;
    }
    return readPeople(people, *phones, *emails, budget);
}

}  // namespace quillo
