#pragma once

#include "messages/AddressBook.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace quillo {

// The address book of this desktop, as the application and the command line read it.
std::shared_ptr<const AddressBook> systemAddressBook();

// The vCard files at `paths`, one book each, in the same order.
QList<std::shared_ptr<const AddressBook>> vCardFiles(const QStringList& paths);

}  // namespace quillo
