#include "platform/SystemAddressBook.h"

#include "platform/eds/EdsAddressBook.h"

namespace quillo {

std::shared_ptr<const AddressBook> systemAddressBook()
{
    return std::make_shared<EdsAddressBook>();
}

}  // namespace quillo
