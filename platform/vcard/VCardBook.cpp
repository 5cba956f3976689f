// GLib declares struct members named `signals`, which Qt's keyword macro would rewrite wherever
// keywords are on, so the EDS headers come before any Qt header.
#include <libebook-contacts/libebook-contacts.h>

#include "platform/vcard/VCardBook.h"

#include <mutex>
#include <utility>

#include "messages/FileCopy.h"
#include "platform/SystemAddressBook.h"
#include "platform/eds/EdsContact.h"

namespace quillo {

namespace {

void dropMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer)
{
}

// libebook logs what it finds odd in a card to standard error; the cards are the user's files,
// and what it says about them is no output of ours.
void silenceLibebook()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK & ~G_LOG_LEVEL_ERROR);
        g_log_set_handler("libebook-contacts", levels, dropMessage, nullptr);
    });
}

// A line as the vCard rules compare it: without its line end and trailing blanks, ignoring case.
bool isLine(QByteArrayView line, QByteArrayView wanted)
{
    while (!line.isEmpty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.chop(1);
    }
    return line.compare(wanted, Qt::CaseInsensitive) == 0;
}

// Whether a line opens a property whose value is quoted-printable (2.1 writes the encoding as a
// parameter of its own, or as ENCODING=QUOTED-PRINTABLE).
bool isQuotedPrintable(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    return colon > 0 && line.first(colon).toByteArray().toUpper().contains("QUOTED-PRINTABLE");
}

QByteArrayView withoutLineEnd(QByteArrayView line)
{
    if (line.endsWith('\n')) {
        line.chop(1);
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

}  // namespace

VCardBook::VCardBook(QString path)
    : m_path(std::move(path))
{
}

ContactsAuthorization VCardBook::status() const
{
    return isReadableRegularFile(m_path, largestVCardFile) ? ContactsAuthorization::authorized
                                                           : ContactsAuthorization::restricted;
}

// e_contact_new_from_vcard keeps only the first card of a text, so each is handed over alone.
void VCardBook::readContacts(const std::function<void(const AddressBookContact&)>& each) const
{
    const std::optional<QByteArray> text = readWholeFile(m_path, largestVCardFile);
    if (!text) {
        return;
    }
    silenceLibebook();
    for (const QByteArray& card : cards(*text)) {
        EContact* contact = e_contact_new_from_vcard(withSoftBreaksJoined(card).constData());
        if (contact != nullptr) {
            each(contactFrom(contact));
            g_object_unref(contact);
        }
    }
}

void VCardBook::requestAccess(std::function<void(bool granted)> answer) const
{
    answer(status() == ContactsAuthorization::authorized);
}

// A quoted-printable line that ends in "=" goes on in the next line, which does not begin with a
// blank as a folded one does; libebook unfolds folded lines but not these.
QByteArray VCardBook::withSoftBreaksJoined(const QByteArray& card)
{
    QByteArray joined;
    bool continued = false;
    for (qsizetype at = 0; at < card.size();) {
        qsizetype end = card.indexOf('\n', at);
        end = end < 0 ? card.size() : end + 1;
        const QByteArrayView line = QByteArrayView(card).sliced(at, end - at);
        const QByteArrayView content = withoutLineEnd(line);
        continued = (continued || isQuotedPrintable(content)) && content.endsWith('=');
        joined += continued ? content.chopped(1) : line;
        at = end;
    }
    return joined;
}

// An AGENT property of version 2.1 may hold a whole card inside another: only outermost cards
// count.
QList<QByteArray> VCardBook::cards(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    QList<QByteArray> found;
    qsizetype start = 0;
    int depth = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', at);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArrayView line = QByteArrayView(bytes).sliced(at, end - at);
        const QByteArrayView content = line.endsWith('\n') ? line.chopped(1) : line;
        if (isLine(content, "BEGIN:VCARD")) {
            start = depth++ == 0 ? at : start;
        } else if (depth > 0 && isLine(content, "END:VCARD") && --depth == 0) {
            found.append(bytes.sliced(start, end - start));
        }
        at = end;
    }
    return found;
}

}  // namespace quillo
