/*
 * Reads contacts through a DatabaseCopy that lives for one readContacts call, while the derived
 * class supplies the table names and the row reading. The tables are checked before the derived
 * class runs a statement on them.
 */
#include "messages/books/FileBook.h"

#include <QFileInfo>

#include <utility>

#include "messages/books/DatabaseCopy.h"

namespace quillo {

FileBook::FileBook(QString original, QString copyFolder, std::shared_ptr<database::Interrupter> interrupter)
    : m_original(std::move(original))
    , m_copyFolder(std::move(copyFolder))
    , m_interrupter(std::move(interrupter))
{
}

FileBook::FileBook(QString privateCopy, std::shared_ptr<database::Interrupter> interrupter)
    : m_original(std::move(privateCopy))
    , m_interrupter(std::move(interrupter))
    , m_inPlace(true)
{
}

ContactsAuthorization FileBook::status() const
{
    return QFileInfo(m_original).isFile() ? ContactsAuthorization::authorized : ContactsAuthorization::restricted;
}

void FileBook::readContacts(const std::function<void(const AddressBookContact&)>& each) const
{
    // Both branches build the object directly in `copy`: a DatabaseCopy can be neither copied nor
    // moved, and its destructor removes the folder.
    const DatabaseCopy copy
        = m_inPlace ? DatabaseCopy(m_original, m_interrupter) : DatabaseCopy(m_original, m_copyFolder, m_interrupter);
    // Also false when the copy did not open, so readDatabase never receives a null connection.
    if (!copy.onlyTables(tables())) {
        return;
    }
    // Gathered whole before any is delivered: a book that fails part-way leaves no trace.
    const std::optional<QList<AddressBookContact>> contacts = readDatabase(copy.connection());
    for (const AddressBookContact& contact : contacts.value_or(QList<AddressBookContact>())) {
        each(contact);
    }
}

void FileBook::requestAccess(std::function<void(bool granted)> answer) const
{
    answer(status() == ContactsAuthorization::authorized);
}

}  // namespace quillo
