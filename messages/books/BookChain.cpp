/*
 * Presents several address books as one. Each book's status is asked once, on first need, and the
 * stored answers then decide both the overall status and which books are read. Statuses and books
 * share the same order, so one index serves both.
 */
#include "messages/books/BookChain.h"

#include <algorithm>
#include <utility>

namespace quillo {

BookChain::BookChain(QList<std::shared_ptr<const AddressBook>> books)
    : m_books(std::move(books))
{
}

const std::vector<ContactsAuthorization>& BookChain::statuses() const
{
    // The once-flag also lets concurrent first callers wait for a complete list.
    std::call_once(m_asked, [this] {
        for (const std::shared_ptr<const AddressBook>& book : m_books) {
            m_statuses.push_back(book->status());
        }
    });
    return m_statuses;
}

ContactsAuthorization BookChain::status() const
{
    const std::vector<ContactsAuthorization>& all = statuses();
    if (std::find(all.begin(), all.end(), ContactsAuthorization::authorized) != all.end()) {
        return ContactsAuthorization::authorized;
    }
    // With no book authorized, the first book's status speaks for all; an empty chain is
    // restricted.
    return all.empty() ? ContactsAuthorization::restricted : all.front();
}

void BookChain::readContacts(const std::function<void(const AddressBookContact&)>& each) const
{
    const std::vector<ContactsAuthorization>& all = statuses();
    for (qsizetype i = 0; i < m_books.size(); ++i) {
        if (all[static_cast<size_t>(i)] == ContactsAuthorization::authorized) {
            m_books[i]->readContacts(each);
        }
    }
}

void BookChain::requestAccess(std::function<void(bool granted)> answer) const
{
    // Answers before returning, from the stored statuses, and asks no book for access.
    answer(status() == ContactsAuthorization::authorized);
}

}  // namespace quillo
