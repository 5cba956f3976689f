/*
 * Builds address books in memory that fit a generated history. Conversation ids are taken apart
 * into handles, three in four of these get a contact, and strangers fill the list up to a wanted
 * size before it becomes a loaded index. A contact's name comes from its position in the list, so
 * known people and strangers share one run of numbers and their names do not clash below the
 * limit.
 */
#include "bench/Contacts.h"

#include "platform/fake/MemoryAddressBook.h"
#include "tools/Random.h"
#include "tools/SampleText.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace quillo::bench {

namespace {

// Far above the numbers the generators give to the people of a history.
constexpr qint64 strangerNumbers = 5'000'000;
// Fixed, so that the same calls give the same strangers.
constexpr quint64 strangerSeed = 17;

const QStringList& givenNames()
{
    static const QStringList names = u"Ann Bob Chloé José Zoë Björn Ahmed Ngozi Mei Søren Priya Lucas Fatima Kenji "
                                     u"Olga Mateo Amara Liam Élodie Yusuf Hana Diego Ines Tomás Aisha Noah Greta "
                                     u"Ravi Sofía Emil Leila Marek"_s.split(u' ');
    return names;
}

const QStringList& familyNames()
{
    static const QStringList names = u"Lee García Müller Nguyen O'Brien Kowalski Rossi Dubois Tanaka Smith Kim "
                                     u"Silva Novák Andersson Okafor Haddad Ivanova Jensen Moreau Patel Costa Schmidt "
                                     u"Yilmaz Fernández Larsen Wong Nakamura Brown Díaz Kovač Sato Walsh"_s.split(u' ');
    return names;
}

}  // namespace

AddressBookContact namedPerson(qint64 number)
{
    const QStringList& given = givenNames();
    const QStringList& family = familyNames();
    // The given name changes fastest, then the family name, then the initial: 32 × 32 × 26 names.
    // Number 1100 gives index 12, family index 34 % 32 = 2 and initial 34 / 32 = 1, so "Fatima B.
    // Müller". The number must not be negative.
    const auto initial = static_cast<char16_t>(u'A' + number / given.size() / family.size() % 26);
    return { .givenName = given.at(number % given.size()) + u' ' + QChar(initial) + u'.',
        .familyName = family.at(number / given.size() % family.size()) };
}

QStringList listedHandles(const QList<Conversation>& conversations)
{
    QStringList handles;
    QSet<QString> seen;
    for (const Conversation& conversation : conversations) {
        if (!conversation.id.startsWith(u"p:"_s)) {
            continue;
        }
        for (const QString& handle : conversation.id.sliced(2).split(u'|')) {
            // The set only tests for repeats; the list keeps the order of first appearance, which
            // decides who becomes known.
            if (!seen.contains(handle)) {
                seen.insert(handle);
                handles.append(handle);
            }
        }
    }
    return handles;
}

QList<AddressBookContact> knownContacts(const QStringList& handles)
{
    QList<AddressBookContact> contacts;
    for (qsizetype i = 0; i < handles.size(); ++i) {
        // Handles 3, 7, 11 and so on stay unknown, so eight handles give six contacts.
        if (i % 4 == 3) {
            continue;
        }
        const QString& handle = handles.at(i);
        // Numbered by the contacts made so far, not by i, so the skipped handles leave no gap for
        // addStrangers to collide with.
        AddressBookContact contact = namedPerson(contacts.size());
        (handle.contains(u'@') ? contact.emailAddresses : contact.phoneNumbers).append(handle);
        contacts.append(std::move(contact));
    }
    return contacts;
}

void addStrangers(QList<AddressBookContact>& contacts, qsizetype total)
{
    tools::Random random(strangerSeed);
    // A list already at or above the total is left as it is.
    while (contacts.size() < total) {
        const qint64 number = strangerNumbers + contacts.size();
        AddressBookContact contact = namedPerson(contacts.size());
        contact.phoneNumbers.append(tools::samplePhone(random, number));
        if (random.chance(0.5)) {
            contact.emailAddresses.append(tools::sampleEmail(random, number));
        }
        contacts.append(std::move(contact));
    }
}

std::unique_ptr<ContactNames> loadedNames(QList<AddressBookContact> contacts)
{
    auto book = std::make_shared<MemoryAddressBook>();
    book->setContacts(std::move(contacts));
    auto names = std::make_unique<ContactNames>(std::move(book));
    names->load();
    return names;
}

}  // namespace quillo::bench
