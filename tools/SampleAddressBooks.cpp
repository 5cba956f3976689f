/*
 * Supplies fixed sample contacts to the address book writers: three Mac databases in one folder
 * tree, and one phone database. The people repeat some numbers in different spellings and include
 * entries lacking a name, so a reader has to normalise numbers and cope with missing fields. Lists
 * are ordered on purpose, because walTail counts people from the end.
 */
#include "tools/SampleAddressBooks.h"

#include <QDir>

#include "tools/AddressBookWriter.h"

using namespace Qt::StringLiterals;

namespace quillo::tools {

namespace {

// A different made-up person for every number, with a number and an address no sample has.
BookPerson madeUp(qsizetype number)
{
    const QString n = QString::number(number);
    return {
        .first = u"Person"_s,
        .last = u"No. "_s + n,
        .phones = { u"+1 555 2%1"_s.arg(n, 6, u'0') },
        .emails = { u"person.%1@example.net"_s.arg(n) },
    };
}

MacBook topBook(qsizetype morePeople)
{
    MacBook book { .contactEntity = 22, .groups = { u"Family"_s, u"Friends"_s, u"Work"_s } };
    // Ann's two numbers are one French number in international and national form. Only the second
    // person's number is set, leaving every name field out.
    book.people = {
        { .first = u"Ann"_s,
            .last = u"Lee"_s,
            .phones = { u"+33 6 12 34 56 78"_s, u"06 12 34 56 78"_s },
            .emails = { u"Ann.Lee@Example.com"_s },
            .messaging = { u"ann.im@example.org"_s } },
        { .phones = { u"+33 6 99 88 77 66"_s } },
        { .last = u"Martin"_s, .phones = { u"(06) 11-22-33-44"_s } },
        { .first = u"Chris"_s, .last = u"Doe"_s, .phones = { u"+44 7700 900123"_s } },
    };
    for (qsizetype i = 0; i < morePeople; ++i) {
        book.people.append(madeUp(i));
    }
    // Has to stay the last person appended, after the made-up ones, because a walTail of 1 selects
    // whoever is at the end.
    book.people.append({ .first = u"Zoé"_s,
        .last = u"Wal"_s,
        .phones = { u"+33 7 00 11 22 33"_s },
        .emails = { u"zoe@example.fr"_s } });
    book.walTail = 1;
    return book;
}

}  // namespace

void writeSampleMacAddressBooks(const QString& home, qsizetype morePeople)
{
    const QDir folder(QDir(home).filePath(u"Library/Application Support/AddressBook"_s));
    const QString name = u"AddressBook-v22.abcddb"_s;
    writeMacAddressBook(folder.filePath(name), topBook(morePeople));
    // This source is written first although its name sorts last ('E' comes after '9'), so creation
    // order and name order disagree. All three files share the v22 name while their contact
    // entities are 22, 19 and 21, so the entity cannot be told from the file name.
    writeMacAddressBook(folder.filePath(u"Sources/%1/%2"_s.arg(QString::fromLatin1(laterSource), name)),
        { .contactEntity = 19,
            .people = { { .nickname = u"Bibi"_s, .phones = { u"0033 6 55 44 33 22"_s } },
                { .first = u"Eve"_s, .last = u"Stone"_s, .phones = { u"+1 (555) 010-2000"_s } },
                { .first = u"Gil"_s, .last = u"Wal"_s, .phones = { u"+49 151 2345 6789"_s } } },
            .groups = { u"Book club"_s },
            .walTail = 1 });
    writeMacAddressBook(folder.filePath(u"Sources/%1/%2"_s.arg(QString::fromLatin1(earlierSource), name)),
        { .contactEntity = 21,
            .people = { { .first = u"Dana"_s, .last = u"Roe"_s, .phones = { u"07700 900123"_s } },
                { .organization = u"Acme Plumbing"_s,
                    .phones = { u"+1 555 010 2000"_s },
                    .emails = { u"desk@acme.example"_s } } },
            .groups = { u"Suppliers"_s } });
}

void writeSamplePhoneAddressBook(const QString& path)
{
    // With four people and one group, the group is inserted before Omar: Hana belongs to no group,
    // and the other three join Family. Lucía, being last, forms the tail. The nameless person's
    // number also appears in the top Mac database, again without a name.
    writePhoneAddressBook(path,
        { .people = { { .first = u"Hana"_s,
                          .last = u"Sato"_s,
                          .phones = { u"+81 90-1234-5678"_s },
                          .emails = { u"hana@example.jp"_s },
                          .messaging = { u"hana.im@example.org"_s } },
              { .nickname = u"Omar"_s, .phones = { u"+971 50 123 4567"_s } }, { .phones = { u"+33 6 99 88 77 66"_s } },
              { .first = u"Lucía"_s, .last = u"Pérez"_s, .phones = { u"+34 612 34 56 78"_s } } },
            .groups = { u"Family"_s },
            .walTail = 1 });
}

}  // namespace quillo::tools
