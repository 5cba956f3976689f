/*
 * Writes sample address book databases under the home folder and checks which people
 * MacAddressBook delivers from them, which files macAddressBookFiles lists, and how DatabaseCopy
 * limits a read. Each reader gets the path of a book and a folder to copy it into, and contacts
 * come out as one line of text each. The tests share the home and temporary folders, so the books
 * are written anew before each test and removed after it. Several tests damage a book in place and
 * count on that.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sqlite3.h>

#include "messages/books/DatabaseCopy.h"
#include "messages/books/LoadBooks.h"
#include "messages/books/MacAddressBook.h"
#include "tests/support/Delivered.h"
#include "tests/support/Sql.h"
#include "tools/AddressBookWriter.h"
#include "tools/SampleAddressBooks.h"

using namespace Qt::StringLiterals;
using quillo::MacAddressBook;
using quillo::testing::delivered;
using quillo::tools::MacBook;

namespace {

QDir bookFolder()
{
    return QDir(QDir::home().filePath(u"Library/Application Support/AddressBook"_s));
}

QString topBook()
{
    return bookFolder().filePath(u"AddressBook-v22.abcddb"_s);
}

QString sourceBook(const char* source)
{
    return bookFolder().filePath(u"Sources/"_s + QString::fromLatin1(source) + u"/AddressBook-v22.abcddb"_s);
}

// Where a load would copy the book: a folder of its own inside a snapshot directory.
QString copyFolder()
{
    // Later calls find the directory there already; mkdir then just returns false, which does no
    // harm.
    QDir::temp().mkdir(u"snapshot"_s);  // the snapshot directory exists before any book is copied
    return QDir::temp().filePath(u"snapshot/contacts-1"_s);
}

// Hash and modification time together also show a file rewritten with the same bytes. A file that
// cannot be opened gives an empty result.
QByteArray fingerprint(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
            + QFileInfo(path).lastModified().toString(Qt::ISODateWithMs).toUtf8()
                                          : QByteArray();
}

// The fields are split by bars, with the first name at the start and phone numbers, then e-mail
// addresses, at the end. Several values of a field are joined with a comma, and an empty field
// keeps its bar, so the second person here has nothing but a number.
const QStringList topPeople {
    u"Ann|Lee|||+33 6 12 34 56 78, 06 12 34 56 78|Ann.Lee@Example.com"_s,
    u"||||+33 6 99 88 77 66|"_s,
    u"|Martin|||(06) 11-22-33-44|"_s,
    u"Chris|Doe|||+44 7700 900123|"_s,
    u"Zoé|Wal|||+33 7 00 11 22 33|zoe@example.fr"_s,
};

}  // namespace

class TestMacAddressBook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around each test function, and for data-driven ones around
    // each row.
    void init();
    void cleanup();
    void readsEveryDatabase_data();
    void readsEveryDatabase();
    void findsTheContactEntityOfEachModel();
    void missingPartsGiveNothing_data();
    void missingPartsGiveNothing();
    void readsOnlyAPrivateCopy();
    void findsTheBooksInByteOrder();
    void readingIsBounded();
};

void TestMacAddressBook::init()
{
    quillo::tools::writeSampleMacAddressBooks(QDir::homePath());
}

void TestMacAddressBook::cleanup()
{
    QVERIFY(QDir(QDir::home().filePath(u"Library"_s)).removeRecursively());
    // Tests that copy nothing never make this folder; removeRecursively returns true for one that
    // does not exist.
    QVERIFY(QDir(QDir::temp().filePath(u"snapshot"_s)).removeRecursively());
}

void TestMacAddressBook::readsEveryDatabase_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");
    // Values come by ordering index although written last first; the last person is only in the
    // write-ahead log; groups and the container are records too, and are left out.
    QTest::newRow("top database") << topBook() << topPeople;
    QTest::newRow("account with contact entity 19")
        << sourceBook(quillo::tools::laterSource)
        << QStringList { u"||Bibi||0033 6 55 44 33 22|"_s, u"Eve|Stone|||+1 (555) 010-2000|"_s,
               u"Gil|Wal|||+49 151 2345 6789|"_s };
    QTest::newRow("account with contact entity 21")
        << sourceBook(quillo::tools::earlierSource)
        << QStringList { u"Dana|Roe|||07700 900123|"_s, u"|||Acme Plumbing|+1 555 010 2000|desk@acme.example"_s };
}

void TestMacAddressBook::readsEveryDatabase()
{
    QFETCH(QString, path);
    QFETCH(QStringList, expected);
    QCOMPARE(delivered(MacAddressBook(path, copyFolder())), expected);
}

// Where another model's contacts have the number 22, this one's groups have it.
void TestMacAddressBook::findsTheContactEntityOfEachModel()
{
    const QString path = QDir::home().filePath(u"other/AddressBook-v22.abcddb"_s);
    // The group "Family" is a record in the same table as the people and must not show up among
    // them.
    quillo::tools::writeMacAddressBook(path,
        MacBook { .contactEntity = 20,
            .people = { { .first = u"Ann"_s, .phones = { u"+33 6 12 34 56 78"_s } },
                { .first = u"Bob"_s, .emails = { u"bob@example.com"_s } }, { .first = u"Cy"_s } },
            .groups = { u"Family"_s } });
    QCOMPARE(delivered(MacAddressBook(path, copyFolder())),
        (QStringList { u"Ann||||+33 6 12 34 56 78|"_s, u"Bob|||||bob@example.com"_s, u"Cy|||||"_s }));
    // Lies outside Library, the only folder that cleanup removes from the home folder.
    QVERIFY(QDir(QDir::home().filePath(u"other"_s)).removeRecursively());
}

// Each row takes away one part of the schema. The whole book then gives nothing, rather than
// people with a field left empty: without the e-mail table, even those who only have a phone
// number are gone.
void TestMacAddressBook::missingPartsGiveNothing_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("no contact entity") << u"DELETE FROM Z_PRIMARYKEY WHERE Z_NAME = 'ABCDContact'"_s;
    QTest::newRow("no entity table") << u"DROP TABLE Z_PRIMARYKEY"_s;
    QTest::newRow("no record table") << u"DROP TABLE ZABCDRECORD"_s;
    QTest::newRow("no e-mail table") << u"DROP TABLE ZABCDEMAILADDRESS"_s;
    QTest::newRow("no nickname column") << u"ALTER TABLE ZABCDRECORD DROP COLUMN ZNICKNAME"_s;
    QTest::newRow("no full number column") << u"ALTER TABLE ZABCDPHONENUMBER DROP COLUMN ZFULLNUMBER"_s;
    QTest::newRow("no ordering column") << u"ALTER TABLE ZABCDEMAILADDRESS DROP COLUMN ZORDERINGINDEX"_s;
}

void TestMacAddressBook::missingPartsGiveNothing()
{
    QFETCH(QString, sql);
    QVERIFY(quillo::testing::execute(topBook(), sql));
    QCOMPARE(delivered(MacAddressBook(topBook(), copyFolder())), QStringList());
    // The other databases are not concerned.
    QCOMPARE(delivered(MacAddressBook(sourceBook(quillo::tools::earlierSource), copyFolder())).size(), 2);
}

void TestMacAddressBook::readsOnlyAPrivateCopy()
{
    // With write-ahead logging, SQLite may change or remove the two side files merely by opening
    // and closing a database, so all three are compared.
    const QStringList names { topBook(), topBook() + u"-wal"_s, topBook() + u"-shm"_s };
    QList<QByteArray> before;
    for (const QString& name : names) {
        before.append(fingerprint(name));
        // Without this, a file missing both before and after would compare as unchanged.
        QVERIFY2(!before.last().isEmpty(), qPrintable(name));
    }
    QStringList copied;
    QFile::Permissions folderMode;
    // The copy exists only during the read, so it has to be looked at from inside the callback. If
    // no contact came, `copied` would stay empty and the comparison below would fail.
    MacAddressBook(topBook(), copyFolder()).readContacts([&](const quillo::AddressBookContact&) {
        copied = QDir(copyFolder()).entryList(QDir::Files, QDir::Name);
        folderMode = QFileInfo(copyFolder()).permissions();
    });
    QCOMPARE(copied,
        (QStringList {
            u"AddressBook-v22.abcddb"_s, u"AddressBook-v22.abcddb-shm"_s, u"AddressBook-v22.abcddb-wal"_s }));
    // On Unix, Qt reports the owner's bits a second time as the current user's, so mode 0700 shows
    // as these six flags. Any bit for group or others would break the equality.
    QCOMPARE(folderMode,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    // The reader was a temporary, gone at the end of its statement, and the folder must be gone
    // with it.
    QVERIFY(!QFileInfo::exists(copyFolder()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        QCOMPARE(fingerprint(names[i]), before[i]);
    }

    // Not there, or no database at all: nothing, and nothing left behind.
    QVERIFY(QFile::remove(topBook() + u"-wal"_s) && QFile::remove(topBook() + u"-shm"_s));
    QFile garbage(topBook());
    QVERIFY(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate) && garbage.write("not a database") > 0);
    garbage.close();
    QCOMPARE(delivered(MacAddressBook(topBook(), copyFolder())), QStringList());
    const MacAddressBook missing(QDir::home().filePath(u"nowhere.abcddb"_s), copyFolder());
    QCOMPARE(missing.status(), quillo::ContactsAuthorization::restricted);
    QCOMPARE(delivered(missing), QStringList());
    QVERIFY(!QFileInfo::exists(copyFolder()));
}

// Byte order puts upper case before lower case; a folder without a database is no book.
void TestMacAddressBook::findsTheBooksInByteOrder()
{
    // 'Z' is 0x5A and 'a' is 0x61, so Z-upper comes first, where a sort by locale would usually
    // put a-lower first. Both books are written without people and still count.
    for (const QString& account : { u"a-lower"_s, u"Z-upper"_s }) {
        quillo::tools::writeMacAddressBook(
            bookFolder().filePath(u"Sources/"_s + account + u"/AddressBook-v22.abcddb"_s), {});
    }
    QVERIFY(bookFolder().mkpath(u"Sources/0-empty"_s));
    QCOMPARE(quillo::macAddressBookFiles(QDir::homePath()),
        (QStringList { topBook(), sourceBook(quillo::tools::earlierSource), sourceBook(quillo::tools::laterSource),
            bookFolder().filePath(u"Sources/Z-upper/AddressBook-v22.abcddb"_s),
            bookFolder().filePath(u"Sources/a-lower/AddressBook-v22.abcddb"_s) }));
    QVERIFY(QFile::remove(topBook()));
    // Without the top database the accounts simply move up; its place is not kept.
    QCOMPARE(quillo::macAddressBookFiles(QDir::homePath()).first(), sourceBook(quillo::tools::earlierSource));
}

// A read that outlasts its bound is cut, however far it has come; within it, it runs to its end.
void TestMacAddressBook::readingIsBounded()
{
    // count(*) has to go through all 100000 rows before it can return its single one, so the first
    // step does the whole work and is long enough to be interrupted.
    const auto countTo = [](const quillo::DatabaseCopy& copy) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(copy.connection(),
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) SELECT count(*) FROM n",
            -1, &statement, nullptr);
        const int result = sqlite3_step(statement);
        sqlite3_finalize(statement);
        return result;
    };
    // A bound of -1 ms has already passed when the query starts, so the result does not depend on
    // the speed of the machine. The copy must still open: the bound cuts queries, not the
    // connection.
    const quillo::DatabaseCopy bounded(topBook(), copyFolder(), nullptr, std::chrono::milliseconds(-1));
    QVERIFY(bounded.connection() != nullptr);
    QCOMPARE(countTo(bounded), SQLITE_INTERRUPT);
    // `bounded` is still alive and holds its folder, so this copy needs another one.
    const quillo::DatabaseCopy unbounded(topBook(), copyFolder() + u"-2"_s, nullptr);
    QCOMPARE(countTo(unbounded), SQLITE_ROW);
}

QTEST_GUILESS_MAIN(TestMacAddressBook)
#include "TestMacAddressBook.moc"
