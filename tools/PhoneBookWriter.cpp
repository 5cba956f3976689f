/*
 * Writes a phone's address book database from a PhoneBook. The tables come first, then the store
 * and label rows that later rows refer to by number, then people one by one with their values,
 * search row and group membership. PhoneRows carries the prepared statements and the running
 * person and group numbers through the helpers. The last `walTail` people are written after
 * startTail().
 */
#include "tools/AddressBookWriter.h"

#include <sqlite3.h>

#include "tools/AddressBookSchema.h"
#include "tools/BookFile.h"
#include "tools/Statement.h"

using namespace Qt::StringLiterals;

namespace quillo::tools {

namespace {

// ABMultiValue.property of the values written: phone numbers, e-mail addresses and
// instant-messaging addresses.
constexpr qint64 phoneProperty = 3;
constexpr qint64 emailProperty = 4;
constexpr qint64 messagingProperty = 13;

// Must be constructed after the tables exist, because its statements are prepared against them.
// StoreID 1 and label 1 stand for the single rows writePhoneAddressBook() inserts beforehand.
struct PhoneRows
{
    explicit PhoneRows(sqlite3* db)
        : person(db,
            "INSERT INTO ABPerson (First, Last, Nickname, Organization, Kind, CreationDate, ModificationDate,"
            " StoreID, FirstSort, guid) VALUES (?, ?, ?, ?, 0, 700000000, 700000000, 1, ?, ?)")
        , value(db,
              "INSERT INTO ABMultiValue (record_id, property, identifier, label, value, guid)"
              " VALUES (?, ?, ?, 1, ?, ?)")
        , fullText(db,
              "INSERT INTO ABPersonFullTextSearch_content (docid, c0person_id, c1First, c2Last, c3Organization,"
              " c4Nickname, c5Phone, c6Email) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        , group(db, "INSERT INTO ABGroup (Name, StoreID, guid) VALUES (?, 1, ?)")
        , member(db, "INSERT INTO ABGroupMembers (group_id, member_type, member_id) VALUES (?, 0, ?)")
    {
    }

    Statement person;
    Statement value;
    Statement fullText;
    Statement group;
    Statement member;
    qint64 lastPerson = 0;
    qint64 lastGroup = 0;
};

QString guid(qint64 key, const char* kind)
{
    return u"%1-0C4E-4B7A-A2D1-%2"_s.arg(QString::fromLatin1(kind)).arg(QString::number(key), 12, u'0');
}

void addValues(PhoneRows& rows, qint64 person, qint64 property, const QStringList& values)
{
    // The identifier is what the phone shows the values by; their order is kept by the UID alone.
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Identifiers count down while rows go in list order: three values get 3, 2, 1. A reader
        // that sorts by identifier therefore sees the list reversed.
        rows.value.run(person, property, qint64(values.size() - i), values[i], guid(person, "value"));
    }
}

void addPhonePerson(PhoneRows& rows, const BookPerson& p)
{
    // The person insert names no ROWID, so this counter has to stay in step with the one SQLite
    // assigns; values, search row and membership all use it as the link.
    const qint64 key = ++rows.lastPerson;
    rows.person.run(orNull(p.first), orNull(p.last), orNull(p.nickname), orNull(p.organization), orNull(p.first),
        guid(key, "person"));
    addValues(rows, key, phoneProperty, p.phones);
    addValues(rows, key, emailProperty, p.emails);
    addValues(rows, key, messagingProperty, p.messaging);
    // Fills the search index's content table directly, since the virtual table itself cannot be
    // used here. Messaging addresses are left out.
    rows.fullText.run(key, key, p.first, p.last, p.organization, p.nickname, p.phones.join(u' '), p.emails.join(u' '));
    if (rows.lastGroup > 0) {
        rows.member.run(rows.lastGroup, key);
    }
}

// The full-text table can only go into the schema as text: creating it would ask this SQLite for
// the tokenizer it lacks.
void addFullTextTable(sqlite3* db)
{
    // Root page 0 is what SQLite records for a virtual table, which has no b-tree of its own. The
    // table's SQL lands inside a quoted literal, so any single quote in it must already be
    // doubled.
    const QByteArray sql
        = QByteArray("PRAGMA writable_schema=ON;"
                     " INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES ('table',"
                     " 'ABPersonFullTextSearch', 'ABPersonFullTextSearch', 0, '"
            + phoneFullTextTable() + "'); PRAGMA writable_schema=OFF");
    execute(db, sql.constData(), "cannot write the full-text table");
}

}  // namespace

void writePhoneAddressBook(const QString& path, const PhoneBook& book)
{
    BookFile file(path);
    file.begin(phoneAddressBookTables());
    execute(file.db(),
        "INSERT INTO _SqliteDatabaseProperties VALUES ('_ClientVersion', '58'), ('__CPRecordSequenceNumber', '1');"
        " INSERT INTO ABStore (Name, Type, Enabled) VALUES ('Local', 0, 1);"
        " INSERT INTO ABMultiValueLabel VALUES ('_$!<Mobile>!$_')",
        "cannot write the properties");
    {
        // The enclosing block destroys the prepared statements before file.finish() runs.
        PhoneRows rows(file.db());
        for (qsizetype i = 0; i < book.people.size(); ++i) {
            // With 4 people and a walTail of 1 this matches at i = 3. The schema row goes in
            // before the tail starts, so it is not part of the tail.
            if (i == book.people.size() - book.walTail) {
                addFullTextTable(file.db());
                file.startTail();
            }
            // Groups go in before people 1, 3, 5 and so on, counting from 0, so at most half as
            // many groups as people are written. lastGroup is both the index of the next group and
            // the ROWID of the latest, which later people join.
            if (i % 2 == 1 && rows.lastGroup < book.groups.size()) {
                rows.group.run(book.groups[rows.lastGroup], guid(rows.lastGroup + 1, "group"));
                ++rows.lastGroup;
            }
            addPhonePerson(rows, book.people[i]);
        }
    }
    // With no tail the test in the loop never matches, so the schema row is added here.
    if (book.walTail == 0) {
        addFullTextTable(file.db());
    }
    file.finish();
}

}  // namespace quillo::tools
