#include "messages/ContactNames.h"

#include <array>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

#include <unicode/uchar.h>

#include "messages/HandOver.h"
#include "messages/Text.h"

namespace quillo {

namespace {

// Shorter phone keys would confuse unrelated short codes, so numbers giving fewer number
// characters than this are not indexed.
constexpr qsizetype minimumPhoneKeyLength = 6;

constexpr qsizetype phoneKeyLength = 9;

struct PhoneKey
{
    QString text;
    qsizetype characters = 0;
};

char32_t firstCodePoint(QStringView character)
{
    const char16_t first = character[0].unicode();
    if (QChar::isHighSurrogate(first) && character.size() > 1 && QChar::isLowSurrogate(character[1].unicode())) {
        return QChar::surrogateToUcs4(first, character[1].unicode());
    }
    return first;
}

bool isNumber(QStringView character)
{
    const char32_t c = firstCodePoint(character);
    if (c < 0x80) {
        return c >= U'0' && c <= U'9';
    }
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Keeps every number character and remembers where the last nine of them start, so that the key
// is cut once at the end instead of being shifted while the text is read.
PhoneKey phoneKey(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    std::array<qsizetype, phoneKeyLength> starts {};
    qsizetype count = 0;
    text::forEachCharacter(text, [&](QStringView character) {
        if (isNumber(character)) {
            starts[static_cast<size_t>(count % phoneKeyLength)] = kept.size();
            kept.append(character);
            ++count;
        }
    });
    if (count <= phoneKeyLength) {
        return { kept, count };
    }
    return { kept.mid(starts[static_cast<size_t>(count % phoneKeyLength)]), phoneKeyLength };
}

QString emailKey(const QString& address)
{
    return text::nfc(text::lower(address));
}

QString displayName(const AddressBookContact& contact)
{
    QString name = contact.givenName;
    if (!name.isEmpty() && !contact.familyName.isEmpty()) {
        name += u' ';
    }
    name += contact.familyName;
    if (!name.isEmpty()) {
        return name;
    }
    return contact.nickname.isEmpty() ? contact.organization : contact.nickname;
}

}  // namespace

ContactNames::ContactNames(std::shared_ptr<const AddressBook> book)
    : m_book(std::move(book))
{
}

void ContactNames::load()
{
    load(*m_book);
}

void ContactNames::load(const AddressBook& book)
{
    if (book.status() != ContactsAuthorization::authorized) {
        return;
    }
    book.readContacts([this](const AddressBookContact& contact) { add(contact); });
}

void ContactNames::add(const AddressBookContact& contact)
{
    const QString name = displayName(contact);
    if (name.isEmpty()) {
        return;
    }
    for (const QString& number : contact.phoneNumbers) {
        const PhoneKey key = phoneKey(number);
        if (key.characters < minimumPhoneKeyLength) {
            continue;
        }
        const QString composed = text::nfc(key.text);
        const std::lock_guard guard(m_lock);
        m_byPhone.insert(composed, name);
    }
    for (const QString& address : contact.emailAddresses) {
        const QString key = emailKey(address);
        const std::lock_guard guard(m_lock);
        m_byEmail.insert(key, name);
    }
}

QString ContactNames::name(const QString& handle) const
{
    const bool isEmail = handle.contains(u'@');
    const QString key = isEmail ? emailKey(handle) : text::nfc(digits(handle));
    const QHash<QString, QString>& names = isEmail ? m_byEmail : m_byPhone;
    const std::lock_guard guard(m_lock);
    const auto found = names.constFind(key);
    return found == names.constEnd() ? handle : found.value();
}

ContactsAuthorization ContactNames::status() const
{
    return m_book->status();
}

void ContactNames::request(std::function<void(bool granted)> completion) const
{
    m_book->requestAccess([completion = std::move(completion)](bool granted) {
        // Without an application object no event loop can exist, so nothing posted would ever
        // run; calling the completion on the answering thread is then the only way to keep the
        // promise that it is called at all.
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr) {
            completion(granted);
            return;
        }
        const std::lock_guard posting(handOverLock());
        QMetaObject::invokeMethod(
            application,
            [completion, granted] {
                {
                    const std::lock_guard received(handOverLock());
                }
                completion(granted);
            },
            Qt::QueuedConnection);
    });
}

QString ContactNames::digits(const QString& text)
{
    return phoneKey(text).text;
}

}  // namespace quillo
