/*
 * Writes a Mac address book database from lists of people and groups: first the tables, then the
 * entity list, then the records, through statements that are reused from row to row. The
 * container, the people and the groups are rows of one table and draw on one key counter, kept
 * with the statements in MacRows, so their keys follow the order of writing.
 */
#include "tools/AddressBookWriter.h"

#include <QStringList>

#include "tools/AddressBookSchema.h"
#include "tools/BookFile.h"
#include "tools/Statement.h"

using namespace Qt::StringLiterals;

namespace quillo::tools {

namespace {

struct MacRows
{
    // The fixed entity numbers 14, 9 and 12 are the places of phone numbers, emails and messaging
    // addresses in macEntities, and hold while the contact entity is at least 16.
    explicit MacRows(sqlite3* db, qint64 entity)
        : record(db,
            "INSERT INTO ZABCDRECORD (Z_PK, Z_ENT, Z_OPT, ZFIRSTNAME, ZLASTNAME, ZNICKNAME, ZORGANIZATION, ZNAME,"
            " ZUNIQUEID, ZSORTINGFIRSTNAME, ZCREATIONDATE) VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, 700000000)")
        , phone(db,
              QByteArray("INSERT INTO ZABCDPHONENUMBER (Z_PK, Z_ENT, Z_OPT, ZORDERINGINDEX, ZOWNER, Z"
                  + QByteArray::number(entity)
                  + "_OWNER, ZFULLNUMBER, ZLABEL, ZLASTFOURDIGITS, ZISPRIMARY, ZUNIQUEID)"
                    " VALUES (?, 14, 1, ?, ?, ?, ?, '_$!<Mobile>!$_', ?, ?, ?)")
                  .constData())
        , email(db,
              QByteArray("INSERT INTO ZABCDEMAILADDRESS (Z_PK, Z_ENT, Z_OPT, ZORDERINGINDEX, ZOWNER, Z"
                  + QByteArray::number(entity)
                  + "_OWNER, ZADDRESS, ZADDRESSNORMALIZED, ZLABEL, ZISPRIMARY, ZUNIQUEID)"
                    " VALUES (?, 9, 1, ?, ?, ?, ?, ?, '_$!<Home>!$_', ?, ?)")
                  .constData())
        , messaging(db,
              "INSERT INTO ZABCDMESSAGINGADDRESS (Z_ENT, Z_OPT, ZORDERINGINDEX, ZOWNER, ZADDRESS, ZSERVICE)"
              " VALUES (12, 1, ?, ?, ?, 1)")
    {
    }

    Statement record;
    Statement phone;
    Statement email;
    Statement messaging;
    qint64 lastRecord = 0;
    qint64 lastPhone = 0;
    qint64 lastEmail = 0;
};

// Key 1 with "ABPerson" gives 00001EEF-5F2B-4C3D-9E8F-000000000001:ABPERSON: 7919 in hexadecimal,
// then the key itself, then the kind, which toUpper() capitalizes too.
QString uniqueId(qint64 key, const char* kind)
{
    return u"%1-5F2B-4C3D-9E8F-%2:%3"_s.arg(QString::number(key * 7919, 16), 8, u'0')
        .arg(QString::number(key), 12, u'0')
        .arg(QString::fromLatin1(kind))
        .toUpper();
}

void addMacPerson(MacRows& rows, qint64 entity, const BookPerson& person)
{
    const qint64 key = ++rows.lastRecord;
    rows.record.run(key, entity, orNull(person.first), orNull(person.last), orNull(person.nickname),
        orNull(person.organization), nullptr, uniqueId(key, "ABPerson"), orNull(person.first));
    // Runs backwards, so key order is the reverse of ZORDERINGINDEX: of two numbers, the second
    // gets the lower key and index 1, the first the higher key, index 0 and the primary mark.
    // Emails follow the same rule.
    for (qsizetype i = person.phones.size() - 1; i >= 0; --i) {
        const QString& number = person.phones[i];
        rows.phone.run(++rows.lastPhone, qint64(i), key, key, number, number.right(4), i == 0, uniqueId(key, "phone"));
    }
    for (qsizetype i = person.emails.size() - 1; i >= 0; --i) {
        const QString& address = person.emails[i];
        rows.email.run(
            ++rows.lastEmail, qint64(i), key, key, address, address.toLower(), i == 0, uniqueId(key, "mail"));
    }
    for (qsizetype i = 0; i < person.messaging.size(); ++i) {
        rows.messaging.run(qint64(i), key, person.messaging[i]);
    }
}

void addMacEntities(sqlite3* db, qint64 contactEntity)
{
    Statement entity(db, "INSERT INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX) VALUES (?, ?, ?, 0)");
    const QList<QString> names = macEntities(contactEntity);
    const QStringList records { u"ABCDContact"_s, u"ABCDContainer"_s, u"ABCDGroup"_s };
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The three record kinds name ABCDRecord as their parent, one place before the contact: 21
        // for a contact at 22.
        entity.run(qint64(i + 1), names[i], records.contains(names[i]) ? contactEntity - 1 : qint64(0));
    }
    execute(db, "INSERT INTO Z_METADATA VALUES (1, '6E3C1A0B-2D4F-4A59-8B7C-0D1E2F3A4B5C', x'62706c6973743030')",
        "cannot write the metadata");
}

}  // namespace

void writeMacAddressBook(const QString& path, const MacBook& book)
{
    BookFile file(path);
    file.begin(macAddressBookTables(book.contactEntity));
    addMacEntities(file.db(), book.contactEntity);
    {
        MacRows rows(file.db(), book.contactEntity);
        const qint64 container = ++rows.lastRecord;
        rows.record.run(container, book.contactEntity + 1, nullptr, nullptr, nullptr, nullptr, u"card"_s,
            uniqueId(container, "ABContainer"), nullptr);
        qsizetype groups = 0;
        for (qsizetype i = 0; i < book.people.size(); ++i) {
            // With 10 people and a walTail of 3 this holds at index 7, before the eighth person;
            // with 0 it never does.
            if (i == book.people.size() - book.walTail) {
                file.startTail();
            }
            addMacPerson(rows, book.contactEntity, book.people[i]);
            // One group follows every second person while groups remain, so keys run container 1,
            // people 2 and 3, group 4, people 5 and 6, group 7. Five people leave room for two
            // groups.
            if (i % 2 == 1 && groups < book.groups.size()) {
                const qint64 group = ++rows.lastRecord;
                rows.record.run(group, book.contactEntity + 2, nullptr, nullptr, nullptr, nullptr,
                    book.groups[groups++], uniqueId(group, "ABGroup"), nullptr);
            }
        }
    }
    // The block above has ended, so its statements are destroyed before this call.
    file.finish();
}

}  // namespace quillo::tools
