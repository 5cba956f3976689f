#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace quillo {

// Whether the application may read the address book; the values are the platform's own.
enum class ContactsAuthorization
{
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
};

// One address-book entry, with only the properties the name index reads; texts are empty when
// unset, lists in the order the address book gives them.
struct AddressBookContact
{
    QString givenName;
    QString familyName;
    QString nickname;
    QString organization;
    QStringList phoneNumbers;
    QStringList emailAddresses;
};

// The system address book, as the contact name index sees it. Implemented by the platform layer;
// whoever builds the model hands one in.
class AddressBook
{
public:
    virtual ~AddressBook() = default;

    // The current authorisation; cheap enough for the main thread.
    virtual ContactsAuthorization status() const = 0;

    // Calls `each` once per contact, on the calling thread, before it returns. Blocks while it
    // reads. A failure part-way is not reported: what was delivered stays delivered.
    virtual void readContacts(const std::function<void(const AddressBookContact&)>& each) const = 0;

    // Asks for permission to read the address book and returns at once; calls `answer` exactly
    // once, on any thread, with true when access was granted.
    virtual void requestAccess(std::function<void(bool granted)> answer) const = 0;
};

}  // namespace quillo
