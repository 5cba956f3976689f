#pragma once

#include <QList>

#include <memory>
#include <mutex>
#include <vector>

#include "messages/AddressBook.h"

namespace quillo {

// Several address books read as one, in order: every contact of a book comes after those of the
// books before it, so that in the name index a later book wins. Each book is asked for its status
// once, on first need, and read at most once per read of the chain.
class BookChain : public AddressBook
{
public:
    explicit BookChain(QList<std::shared_ptr<const AddressBook>> books);

    // Authorized when any of the books is; otherwise the first book's status (the desktop's, which
    // tells why).
    ContactsAuthorization status() const override;

    // Reads each authorized book in turn.
    void readContacts(const std::function<void(const AddressBookContact&)>& each) const override;

    // Answers at once, on the calling thread, whether any book is authorized; asks nobody.
    void requestAccess(std::function<void(bool granted)> answer) const override;

private:
    const std::vector<ContactsAuthorization>& statuses() const;

    QList<std::shared_ptr<const AddressBook>> m_books;
    mutable std::once_flag m_asked;
    mutable std::vector<ContactsAuthorization> m_statuses;
};

}  // namespace quillo
