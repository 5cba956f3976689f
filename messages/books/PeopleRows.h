#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

#include "messages/AddressBook.h"

struct sqlite3;

namespace quillo {

class Statement;

// A name, a number or an address longer than this, in bytes of UTF-8, is nobody's: its book is
// dropped. Real ones stay under a few hundred bytes.
inline constexpr qsizetype longestBookValue = 16 * 1024;
// The most one book may keep, counted as the bytes of its values plus `keptValueCost` for each.
// A book of 100,000 people with a few numbers and addresses each keeps under 40 MiB.
inline constexpr qsizetype largestBook = 64 * 1024 * 1024;
inline constexpr qsizetype keptValueCost = 32;

// What a book may still keep. Once a value passes a bound, every later one is refused too.
class BookBudget
{
public:
    bool take(QByteArrayView value);

private:
    qsizetype m_left = largestBook;
};

// Phone numbers or e-mail addresses by the key of the record that owns them, each list in order.
using OwnedValues = QHash<qint64, QStringList>;

// The rows of `sql`, each an owner's key and one value, in the order the statement gives them;
// NULL and empty values are left out. Nothing when the statement cannot be prepared (a table or
// column this version of the database lacks), fails part-way or passes `budget`.
std::optional<OwnedValues> ownedValues(sqlite3* db, const char* sql, BookBudget& budget);

// A contact for each row of `people`, whose columns are the record's key, the given name, the
// family name, the nickname and the organisation (NULL as empty), with the values its key owns.
// Nothing when the statement fails part-way or passes `budget`.
std::optional<QList<AddressBookContact>> readPeople(
    Statement& people, const OwnedValues& phones, const OwnedValues& emails, BookBudget& budget);

}  // namespace quillo
