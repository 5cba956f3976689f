#pragma once

#include "messages/AddressBook.h"
#include "messages/ContactNames.h"
#include "messages/Messages.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// Address books for the benchmarks, made to match the handles of a generated history.
namespace quillo::bench {

// A made-up person, without numbers or addresses; a different name for every number below 26,624.
AddressBookContact namedPerson(qint64 number);

// The handles of a history, as a listing with an empty contact index shows them: each
// conversation that is not a named group has the id "p:" and its member handles joined by '|'.
QStringList listedHandles(const QList<Conversation>& conversations);

// An address-book entry for three handles in four, each under a name of its own.
QList<AddressBookContact> knownContacts(const QStringList& handles);

// Adds made-up people whose numbers and addresses no generated history holds, up to `total`.
void addStrangers(QList<AddressBookContact>& contacts, qsizetype total);

// The contact index of an in-memory address book holding `contacts`, loaded.
std::unique_ptr<ContactNames> loadedNames(QList<AddressBookContact> contacts);

}  // namespace quillo::bench
