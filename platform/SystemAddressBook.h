#pragma once

#include "messages/AddressBook.h"

#include <memory>

namespace quillo {

// The address book of this desktop, as the application and the command line read it.
std::shared_ptr<const AddressBook> systemAddressBook();

}  // namespace quillo
