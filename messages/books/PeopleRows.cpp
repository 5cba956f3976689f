/*
 * Turns the rows of an address-book database into contacts, in two stages: ownedValues gathers
 * numbers or addresses by owner key, then readPeople joins them to the people rows. One BookBudget
 * passes through both stages, so its limit covers the whole book.
 */
#include "messages/books/PeopleRows.h"

#include <sqlite3.h>

#include "messages/Statement.h"

namespace quillo {

bool BookBudget::take(QByteArrayView value)
{
    // A value of 16384 bytes is the longest accepted and costs 16416. An empty one still costs 32,
    // so many empty values cannot pass uncounted.
    const qsizetype cost = value.size() + keptValueCost;
    if (value.size() > longestBookValue || cost > m_left) {
        // With nothing left, even an empty value is refused from now on.
        m_left = 0;
        return false;
    }
    m_left -= cost;
    return true;
}

std::optional<OwnedValues> ownedValues(sqlite3* db, const char* sql, BookBudget& budget)
{
    Statement rows(db, sql);
    if (!rows.valid()) {
        return std::nullopt;
    }
    OwnedValues values;
    while (rows.next()) {
        const QByteArrayView value = rows.utf8(1);
        if (value.isEmpty()) {
            continue;
        }
        if (!budget.take(value)) {
            return std::nullopt;
        }
        values[rows.integer(0)].append(QString::fromUtf8(value));
    }
    if (rows.failed()) {
        return std::nullopt;
    }
    return values;
}

std::optional<QList<AddressBookContact>> readPeople(
    Statement& people, const OwnedValues& phones, const OwnedValues& emails, BookBudget& budget)
{
    QList<AddressBookContact> contacts;
    while (people.next()) {
        QStringList names;
        for (int column = 1; column <= 4; ++column) {
            const QByteArrayView name = people.utf8(column);
            // Empty names are charged too, so each contact takes at least 4 × 32 = 128 from the
            // budget.
            if (!budget.take(name)) {
                return std::nullopt;
            }
            names.append(QString::fromUtf8(name));
        }
        const qint64 key = people.integer(0);
        contacts.append({
            .givenName = names[0],
            .familyName = names[1],
            .nickname = names[2],
            .organization = names[3],
            .phoneNumbers = phones.value(key),
            .emailAddresses = emails.value(key),
        });
    }
    // The loop ends the same way after the last row and after a failure; this check tells them
    // apart and drops a partial list.
    if (people.failed()) {
        return std::nullopt;
    }
    return contacts;
}

}  // namespace quillo
