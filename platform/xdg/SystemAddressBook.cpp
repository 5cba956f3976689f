/*
 * Chooses the address books of this platform: Evolution Data Server for the system's contacts, and
 * one VCardBook per path, in the order given, without touching the files yet.
 */
#include "platform/SystemAddressBook.h"

#include "platform/eds/EdsAddressBook.h"
#include "platform/vcard/VCardBook.h"

namespace quillo {

std::shared_ptr<const AddressBook> systemAddressBook()
{
    return std::make_shared<EdsAddressBook>();
}

QList<std::shared_ptr<const AddressBook>> vCardFiles(const QStringList& paths)
{
    QList<std::shared_ptr<const AddressBook>> books;
    for (const QString& path : paths) {
        books.append(std::make_shared<VCardBook>(path));
    }
    return books;
}

}  // namespace quillo
