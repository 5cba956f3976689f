/*
 * Keeps the contacts, the status and the access answer behind one mutex, so that a test can change
 * them while other threads read. A status() call can be parked on a condition variable until
 * releaseStatus(), and requestAccess() answers from a new thread each time.
 */
#include "platform/fake/MemoryAddressBook.h"

#include <algorithm>
#include <utility>

namespace quillo {

MemoryAddressBook::~MemoryAddressBook()
{
    // Wakes a parked status() call first: if an answer thread were waiting in one, join() below
    // would never return.
    releaseStatus();
    for (std::thread& thread : m_answering) {
        thread.join();
    }
}

void MemoryAddressBook::setContacts(QList<AddressBookContact> contacts)
{
    const std::lock_guard guard(m_lock);
    m_contacts = std::move(contacts);
}

void MemoryAddressBook::setStatus(ContactsAuthorization status)
{
    const std::lock_guard guard(m_lock);
    m_status = status;
}

void MemoryAddressBook::setAccessAnswer(bool granted)
{
    const std::lock_guard guard(m_lock);
    m_granted = granted;
}

void MemoryAddressBook::setFailureAfter(std::optional<qsizetype> count)
{
    const std::lock_guard guard(m_lock);
    m_failureAfter = count;
}

int MemoryAddressBook::reads() const
{
    const std::lock_guard guard(m_lock);
    return m_reads;
}

void MemoryAddressBook::holdNextStatus()
{
    const std::lock_guard guard(m_lock);
    m_holdNext = true;
    m_held = true;
}

void MemoryAddressBook::releaseStatus()
{
    {
        const std::lock_guard guard(m_lock);
        m_held = false;
    }
    m_released.notify_all();
}

bool MemoryAddressBook::statusHeld() const
{
    const std::lock_guard guard(m_lock);
    return m_waiting;
}

ContactsAuthorization MemoryAddressBook::status() const
{
    std::unique_lock guard(m_lock);
    // The call clears m_holdNext before it waits, so one call takes the hold. wait() gives up the
    // mutex, which lets later calls and releaseStatus() in.
    if (m_holdNext) {
        m_holdNext = false;
        m_waiting = true;
        m_released.wait(guard, [this] { return !m_held; });
        m_waiting = false;
    }
    return m_status;
}

// Delivers from a copy taken under the lock, so that `each` runs unlocked and the contacts may be
// replaced meanwhile.
void MemoryAddressBook::readContacts(const std::function<void(const AddressBookContact&)>& each) const
{
    QList<AddressBookContact> contacts;
    {
        const std::lock_guard guard(m_lock);
        ++m_reads;
        contacts = m_contacts;
        if (m_failureAfter && *m_failureAfter < contacts.size()) {
            // With five contacts, a count of 2 keeps the first two and a negative count keeps
            // none.
            contacts.resize(std::max<qsizetype>(*m_failureAfter, 0));
        }
    }
    for (const AddressBookContact& contact : contacts) {
        each(contact);
    }
}

void MemoryAddressBook::requestAccess(std::function<void(bool granted)> answer) const
{
    const std::lock_guard guard(m_lock);
    // The answer is copied here, so a later setAccessAnswer() leaves this request as it was.
    m_answering.emplace_back([answer = std::move(answer), granted = m_granted] { answer(granted); });
}

}  // namespace quillo
