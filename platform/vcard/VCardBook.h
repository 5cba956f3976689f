#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "messages/AddressBook.h"

namespace quillo {

// The contacts of one vCard file, as address books and phones export them (versions 3.0 and
// 2.1, quoted-printable values, CRLF or LF line ends, a UTF-8 byte-order mark), in file order.
// Each card is parsed by libebook on its own; a card it cannot parse is skipped. The file is
// read, never written, once per read of the book.
class VCardBook : public AddressBook
{
public:
    explicit VCardBook(QString path);

    // Authorized when the path names a file; asks nobody.
    ContactsAuthorization status() const override;

    void readContacts(const std::function<void(const AddressBookContact&)>& each) const override;

    // Answers at once, on the calling thread, with the status.
    void requestAccess(std::function<void(bool granted)> answer) const override;

    // The cards of a file's bytes: from each BEGIN:VCARD line to its END:VCARD line, both kept;
    // what lies outside cards is dropped. A card that is never ended is dropped too.
    static QList<QByteArray> cards(QByteArray bytes);

    // The card with every quoted-printable soft line break ("=" at the end of a line) removed.
    static QByteArray withSoftBreaksJoined(const QByteArray& card);

private:
    QString m_path;
};

}  // namespace quillo
