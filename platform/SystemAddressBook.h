#pragma once

#include "messages/AddressBook.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace quillo {

// The address book of this desktop, as the application and the command line read it.
std::shared_ptr<const AddressBook> systemAddressBook();

// The longest vCard file read, in bytes: an address book of thousands of people with their
// photos. Read whole, a longer one would take as much memory again; it is refused.
inline constexpr qint64 largestVCardFile = qint64(128) * 1024 * 1024;

// The vCard files at `paths`, one book each, in the same order. A file longer than
// largestVCardFile delivers nothing.
QList<std::shared_ptr<const AddressBook>> vCardFiles(const QStringList& paths);

}  // namespace quillo
