#pragma once

#include "messages/AddressBook.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace quillo {

// The in-memory index from handles (phone numbers, e-mail addresses) to address-book names.
// Shared by the model and its background tasks: every insertion and every lookup holds the one
// lock for that single map operation, so refreshes and lookups may run on any threads at once.
class ContactNames
{
public:
    explicit ContactNames(std::shared_ptr<const AddressBook> book);

    // Adds or overwrites entries from the address book when reading it is authorised; never
    // removes any. Blocks the calling thread while the address book is read.
    void load();

    // The same, from `book` in place of the index's own address book: a load reads every book of
    // its history this way.
    void load(const AddressBook& book);

    // The display name recorded for a handle, or the handle itself, unchanged.
    QString name(const QString& handle) const;

    // The address book's current authorisation.
    ContactsAuthorization status() const;

    // Asks for address-book access and returns at once; `completion` is later called on the main
    // thread (the thread of the application object) with true when access was granted.
    void request(std::function<void(bool granted)> completion) const;

    // The phone key: the last nine number characters (user-perceived characters whose first code
    // point has a Unicode numeric type), unchanged and in order.
    static QString digits(const QString& text);

private:
    void add(const AddressBookContact& contact);

    std::shared_ptr<const AddressBook> m_book;
    mutable std::mutex m_lock;
    QHash<QString, QString> m_byPhone;
    QHash<QString, QString> m_byEmail;
};

}  // namespace quillo
