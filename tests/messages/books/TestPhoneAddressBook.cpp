/*
 * Tests how PhoneAddressBook turns an SQLite address book into contacts. Each test writes a book
 * at bookPath(), in some cases alters it with SQL, then opens it with copyFolder() as the place
 * for the copy and compares what delivered() returns with the expected lines. The two data-driven
 * tests expect an empty list, one for books that lack a table or column, the other for books
 * altered to run on, grow huge or swap a table's kind. The tests share both paths, so cleanup()
 * has to clear them between runs.
 */
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "messages/books/PhoneAddressBook.h"
#include "tests/support/Delivered.h"
#include "tests/support/Sql.h"
#include "tools/AddressBookWriter.h"
#include "tools/SampleAddressBooks.h"

using namespace Qt::StringLiterals;
using quillo::PhoneAddressBook;
using quillo::testing::delivered;

namespace {

QString bookPath()
{
    return QDir::home().filePath(u"backup/Library/AddressBook/AddressBook.sqlitedb"_s);
}

QString copyFolder()
{
    // mkdir() also returns false when the directory is already there, as on the second call in
    // readsThePhoneBook(), so its result is no sign of failure.
    QDir::temp().mkdir(u"snapshot"_s);  // the snapshot directory exists before any book is copied
    return QDir::temp().filePath(u"snapshot/contacts-1"_s);
}

// Six fields split by bars, with first name, last name, organization, phones and emails in places
// one, two, four, five and six. A part the person lacks stays as an empty field: four leading bars
// mean a number without any name.
const QStringList samplePeople {
    u"Hana|Sato|||+81 90-1234-5678|hana@example.jp"_s,
    u"||Omar||+971 50 123 4567|"_s,
    u"||||+33 6 99 88 77 66|"_s,
    u"Lucía|Pérez|||+34 612 34 56 78|"_s,
};

}  // namespace

class TestPhoneAddressBook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void readsThePhoneBook();
    void keepsTheOrderOfTheUids();
    void missingPartsGiveNothing_data();
    void missingPartsGiveNothing();
    void hostileBookGivesNothing_data();
    void hostileBookGivesNothing();
};

void TestPhoneAddressBook::cleanup()
{
    // Runs after each test and each data row, so a book that lost a table never reaches the next
    // one. removeRecursively() also returns true for a folder that does not exist.
    QVERIFY(QDir(QDir::home().filePath(u"backup"_s)).removeRecursively());
    QVERIFY(QDir(QDir::temp().filePath(u"snapshot"_s)).removeRecursively());
}

// The sample's full-text table cannot be read by this SQLite, as on a real phone's file; the
// last person is only in the write-ahead log; instant-messaging addresses are not taken.
void TestPhoneAddressBook::readsThePhoneBook()
{
    quillo::tools::writeSamplePhoneAddressBook(bookPath());
    // Guards the premise: if this query succeeded, the comparisons below would no longer show that
    // the reader copes with such a table.
    QVERIFY(!quillo::testing::execute(bookPath(), u"SELECT count(*) FROM ABPersonFullTextSearch"_s));
    const PhoneAddressBook book(bookPath(), copyFolder());
    QCOMPARE(book.status(), quillo::ContactsAuthorization::authorized);
    QCOMPARE(delivered(book), samplePeople);
    // The copy is gone while book is still in scope, so its removal does not hang on that object's
    // destructor.
    QVERIFY(!QFileInfo::exists(copyFolder()));
}

void TestPhoneAddressBook::keepsTheOrderOfTheUids()
{
    quillo::tools::writePhoneAddressBook(bookPath(),
        { .people = { { .first = u"Ann"_s,
                          .phones = { u"+33 6 12 34 56 78"_s, u"06 11 22 33 44"_s, u"+44 7700 900123"_s },
                          .emails = { u"ann@example.com"_s, u"ann.lee@work.example"_s } },
              { .organization = u"Acme"_s, .emails = { u"desk@acme.example"_s } } } });
    // Values of one kind are joined by a comma and a space and keep the spelling they were written
    // with, so 06 11 22 33 44 gets no country code.
    QCOMPARE(delivered(PhoneAddressBook(bookPath(), copyFolder())),
        (QStringList {
            u"Ann||||+33 6 12 34 56 78, 06 11 22 33 44, +44 7700 900123|ann@example.com, ann.lee@work.example"_s,
            u"|||Acme||desk@acme.example"_s }));
}

void TestPhoneAddressBook::missingPartsGiveNothing_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("no person table") << u"DROP TABLE ABPerson"_s;
    QTest::newRow("no value table") << u"DROP TABLE ABMultiValue"_s;
    // People and numbers are still there, yet nothing is delivered: a missing column does not
    // count as an empty value.
    QTest::newRow("no nickname column") << u"ALTER TABLE ABPerson DROP COLUMN Nickname"_s;
    QTest::newRow("no property column") << u"ALTER TABLE ABMultiValue DROP COLUMN property"_s;
}

void TestPhoneAddressBook::missingPartsGiveNothing()
{
    QFETCH(QString, sql);
    quillo::tools::writeSamplePhoneAddressBook(bookPath());
    QVERIFY(quillo::testing::execute(bookPath(), sql));
    QCOMPARE(delivered(PhoneAddressBook(bookPath(), copyFolder())), QStringList());
}

void TestPhoneAddressBook::hostileBookGivesNothing_data()
{
    QTest::addColumn<QString>("sql");
    // The recursive query adds a row at each step, so its count never comes to an end. The view
    // keeps the table's name and columns.
    QTest::newRow("ABPerson a view of an endless query")
        << u"ALTER TABLE ABPerson RENAME TO Kept; CREATE VIEW ABPerson AS SELECT ROWID, * FROM Kept WHERE (WITH "
           "RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) FROM r) > 0"_s;
    // The rows are copied before the new table takes over the name, so the data is the same and
    // just the kind of table differs.
    QTest::newRow("ABMultiValue a virtual table")
        << u"CREATE VIRTUAL TABLE Full USING fts5(UID, record_id, property, value); INSERT INTO Full SELECT UID, "
           "record_id, property, value FROM ABMultiValue; DROP TABLE ABMultiValue; ALTER TABLE Full RENAME TO "
           "ABMultiValue"_s;
    QTest::newRow("a number of 20,000 digits")
        << u"UPDATE ABMultiValue SET value = printf('%.*c', 20000, '1') WHERE property = 3 AND ROWID = "
           "(SELECT max(ROWID) FROM ABMultiValue WHERE property = 3)"_s;
    // A generated column is virtual unless declared STORED: its 50,000,000 bytes are made when a
    // row is read and do not show in the file's size.
    QTest::newRow("generated names of 50 MB")
        << u"ALTER TABLE ABPerson RENAME COLUMN First TO Kept; "
           "ALTER TABLE ABPerson ADD COLUMN First TEXT AS (CAST(zeroblob(50000000) AS TEXT))"_s;
    // This one is about the sum: each name has 15,000 bytes, less than the 20,000 digits above,
    // but 5,000 of them come to 75,000,000.
    QTest::newRow("5,000 generated names of 15,000 bytes")
        << u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
           "INSERT INTO ABPerson (First) SELECT 'p' || i FROM n; ALTER TABLE ABPerson RENAME COLUMN Last TO Kept; "
           "ALTER TABLE ABPerson ADD COLUMN Last TEXT AS (printf('%.*c', 15000, 'x'))"_s;
}

// A book past any of its bounds, or whose tables run its own SQL, is dropped whole: not one of its
// contacts is delivered, however many were read before.
void TestPhoneAddressBook::hostileBookGivesNothing()
{
    QFETCH(QString, sql);
    quillo::tools::writeSamplePhoneAddressBook(bookPath());
    // The checkpoint first moves the write-ahead log into the main file and empties the log, so
    // sql starts from a file that holds the last person too.
    QVERIFY(quillo::testing::execute(bookPath(), u"PRAGMA wal_checkpoint(TRUNCATE); "_s + sql));
    QCOMPARE(delivered(PhoneAddressBook(bookPath(), copyFolder())), QStringList());
}

QTEST_GUILESS_MAIN(TestPhoneAddressBook)
#include "TestPhoneAddressBook.moc"
