#pragma once

#include <QStringList>

#include "messages/AddressBook.h"

namespace quillo::testing {

// A contact as one line: "given|family|nickname|organisation|phones|addresses", the lists joined
// by ", ", so that tables of expected contacts stay readable.
inline QString describe(const AddressBookContact& contact)
{
    return QStringList { contact.givenName, contact.familyName, contact.nickname, contact.organization,
        contact.phoneNumbers.join(u", "), contact.emailAddresses.join(u", ") }
        .join(u'|');
}

// Every contact a book delivers, described, in the order it delivers them.
inline QStringList delivered(const AddressBook& book)
{
    QStringList found;
    book.readContacts([&](const AddressBookContact& contact) { found.append(describe(contact)); });
    return found;
}

}  // namespace quillo::testing
