#include "platform/SystemAddressBook.h"

namespace quillo {

namespace {

// Until a desktop address-book service is read, there is no address book to ask: handles are
// shown as they are stored.
class NoAddressBook : public AddressBook
{
public:
    ContactsAuthorization status() const override { return ContactsAuthorization::restricted; }
    void readContacts(const std::function<void(const AddressBookContact&)>&) const override { }
    void requestAccess(std::function<void(bool granted)> answer) const override { answer(false); }
};

}  // namespace

std::shared_ptr<const AddressBook> systemAddressBook()
{
    return std::make_shared<NoAddressBook>();
}

}  // namespace quillo
