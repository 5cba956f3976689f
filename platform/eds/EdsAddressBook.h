#pragma once

#include <chrono>

#include "messages/AddressBook.h"

namespace quillo {

// The address book of Evolution Data Server, the contacts service of Linux desktops, reached over
// the session bus. The desktop asks nobody for permission: reading is authorised exactly when the
// service can be reached.
class EdsAddressBook : public AddressBook
{
public:
    // How long a read waits for the service before the listing goes on without its names.
    static constexpr std::chrono::milliseconds defaultReadTimeout = std::chrono::seconds(10);

    explicit EdsAddressBook(std::chrono::milliseconds readTimeout = defaultReadTimeout);

    // Asks only the bus daemon which services it knows, never the address-book service itself;
    // a bus that has not answered within the read timeout counts as none (restricted).
    ContactsAuthorization status() const override;

    // Delivers every contact of every enabled address book, the built-in one first, or nothing
    // when the service has not answered in full within the read timeout; an answer that comes
    // later is dropped.
    void readContacts(const std::function<void(const AddressBookContact&)>& each) const override;

    // Checks the status again on a thread of its own and answers whether it is now authorized.
    // Threads of this class are joined before the process exits (platform/Threads.h).
    void requestAccess(std::function<void(bool granted)> answer) const override;

private:
    std::chrono::milliseconds m_readTimeout;
};

}  // namespace quillo
