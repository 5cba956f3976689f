#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace quillo::tools {

// The entities of a Contacts store's Core Data model in the order it numbers them (Z_ENT counts
// from 1). The contact entity's number is `contactEntity`: models of other macOS versions add
// or drop entities before it, which moves the number.
QList<QString> macEntities(qint64 contactEntity);

// The tables and indexes of a Mac's AddressBook-v22.abcddb, as a script. Core Data names the
// columns of a to-one relationship to a sub-entity after the entity's number.
QByteArray macAddressBookTables(qint64 contactEntity);

// The tables of a phone's AddressBook.sqlitedb, as a script, without its full-text table.
QByteArray phoneAddressBookTables();

// The phone's full-text table, which names a tokenizer that only the phone's SQLite has: it can
// only be written into the schema as text, and no other SQLite can ever read it.
QByteArray phoneFullTextTable();

}  // namespace quillo::tools
