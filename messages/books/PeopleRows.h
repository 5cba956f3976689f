#pragma once

#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>

#include "messages/AddressBook.h"

struct sqlite3;

namespace quillo {

class Statement;

// Phone numbers or e-mail addresses by the key of the record that owns them, each list in order.
using OwnedValues = QHash<qint64, QStringList>;

// The rows of `sql`, each an owner's key and one value, in the order the statement gives them;
// NULL and empty values are left out. Nothing when the statement cannot be prepared (a table or
// column this version of the database lacks) or fails part-way.
std::optional<OwnedValues> ownedValues(sqlite3* db, const char* sql);

// Delivers a contact for each row of `people`, whose columns are the record's key, the given
// name, the family name, the nickname and the organisation (NULL as empty), with the values its
// key owns.
void deliverPeople(Statement& people, const OwnedValues& phones, const OwnedValues& emails,
    const std::function<void(const AddressBookContact&)>& each);

}  // namespace quillo
