#include "messages/books/FileBook.h"

#include <QFileInfo>

#include <utility>

#include "messages/books/DatabaseCopy.h"

namespace quillo {

FileBook::FileBook(QString original, QString copyFolder)
    : m_original(std::move(original))
    , m_copyFolder(std::move(copyFolder))
{
}

FileBook::FileBook(QString privateCopy)
    : m_original(std::move(privateCopy))
    , m_inPlace(true)
{
}

ContactsAuthorization FileBook::status() const
{
    return QFileInfo(m_original).isFile() ? ContactsAuthorization::authorized : ContactsAuthorization::restricted;
}

void FileBook::readContacts(const std::function<void(const AddressBookContact&)>& each) const
{
    const DatabaseCopy copy = m_inPlace ? DatabaseCopy(m_original) : DatabaseCopy(m_original, m_copyFolder);
    if (copy.connection() != nullptr) {
        readDatabase(copy.connection(), each);
    }
}

void FileBook::requestAccess(std::function<void(bool granted)> answer) const
{
    answer(status() == ContactsAuthorization::authorized);
}

}  // namespace quillo
