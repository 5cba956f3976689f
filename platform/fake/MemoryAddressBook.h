#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QList>

#include "messages/AddressBook.h"

namespace quillo {

// An address book held in memory, for tests. Every setter may be called while other threads
// read the book. Access answers come from threads of their own, joined by the destructor.
class MemoryAddressBook : public AddressBook
{
public:
    MemoryAddressBook() = default;
    MemoryAddressBook(const MemoryAddressBook&) = delete;
    MemoryAddressBook& operator=(const MemoryAddressBook&) = delete;
    ~MemoryAddressBook() override;

    void setContacts(QList<AddressBookContact> contacts);

    // Starts as authorized.
    void setStatus(ContactsAuthorization status);

    // Makes the next status() wait until releaseStatus(), as a slow bus does; later calls answer
    // at once.
    void holdNextStatus();
    void releaseStatus();
    // Whether a status() call is waiting for releaseStatus().
    bool statusHeld() const;

    // What requestAccess answers; starts as true.
    void setAccessAnswer(bool granted);

    // Makes readContacts stop, as a failed read does, after delivering `count` contacts; none
    // means every contact is delivered.
    void setFailureAfter(std::optional<qsizetype> count);

    // How many times the contacts were read.
    int reads() const;

    ContactsAuthorization status() const override;
    void readContacts(const std::function<void(const AddressBookContact&)>& each) const override;
    void requestAccess(std::function<void(bool granted)> answer) const override;

private:
    mutable std::mutex m_lock;
    QList<AddressBookContact> m_contacts;
    ContactsAuthorization m_status = ContactsAuthorization::authorized;
    mutable bool m_holdNext = false;
    bool m_held = false;
    mutable bool m_waiting = false;
    mutable std::condition_variable m_released;
    bool m_granted = true;
    std::optional<qsizetype> m_failureAfter;
    mutable int m_reads = 0;
    mutable std::vector<std::thread> m_answering;
};

}  // namespace quillo
