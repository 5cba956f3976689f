#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <memory>

#include "model/Background.h"
#include "model/Model.h"
#include "platform/SystemAddressBook.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/SampleBackups.h"
#include "tests/support/SnapshotFolders.h"
#include "tests/support/Sql.h"
#include "tests/support/Titles.h"
#include "tools/HistoryWriter.h"
#include "tools/SampleAddressBooks.h"

using namespace Qt::StringLiterals;
using quillo::ContactsAuthorization;
using quillo::MemoryAddressBook;
using quillo::Model;
using quillo::testing::BackupFault;
using quillo::testing::PhoneBook;
using Case = quillo::Model::Stage::Case;

Q_DECLARE_METATYPE(PhoneBook)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

constexpr int loadTimeout = 20000;

// One chat per handle, the first handle's the newest, so that the titles come in this order.
const QStringList handles {
    u"+33612345678"_s,  // the desktop's Ann Desktop, the top Mac database's Ann Lee
    u"+447700900123"_s,  // Chris Doe in the top database, Dana Roe in an account's
    u"+15550102000"_s,  // Acme Plumbing in the earlier account, Eve Stone in the later one
    u"+4915123456789"_s,  // Gil Wal, only in the later account's log, and Gil Card in a vCard file
    u"+33700112233"_s,  // Zoé Wal, only in the top database's log
    u"desk@acme.example"_s,  // Acme Plumbing, by e-mail
    u"+33699887766"_s,  // a Mac contact without a name
    u"+15550009999"_s,  // the desktop's alone
};

void writeHistory()
{
    quillo::tools::HistoryWriter history(QDir::homePath());
    qint64 date = 700000000;
    for (const QString& id : handles) {
        const qint64 handle = history.addHandle(id);
        history.addMessage({ .chat = history.addChat({ handle }), .handle = handle, .date = date--, .text = id });
    }
}

QString writeVCard(
    const QByteArray& card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Card;Gil;;;\r\nTEL:+49 151 2345 6789\r\nEND:VCARD\r\n")
{
    const QString path = QDir::home().filePath(u"cards.vcf"_s);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(card);
    }
    return path;
}

QString backupFolder()
{
    return QDir::home().filePath(u"Backup/00008110-001A2C3E0E12801E"_s);
}

// The phone's history, one chat per handle, the first handle's the newest, in a backup beside
// `book`.
void writePhoneBackup(const std::optional<QByteArray>& password, PhoneBook book)
{
    const QString phone = QDir::home().filePath(u"phone"_s);
    {
        quillo::tools::HistoryWriter history(phone);
        qint64 date = 700000000000000000;
        for (const QString& id :
            { u"+819012345678"_s, u"+971501234567"_s, u"+34612345678"_s, u"hana@example.jp"_s, u"+447700900123"_s }) {
            const qint64 handle = history.addHandle(id);
            history.addMessage({ .chat = history.addChat({ handle }), .handle = handle, .date = date--, .text = id });
        }
    }
    quillo::testing::writeBackupOf(
        phone + u"/Library/Messages/chat.db"_s, backupFolder(), password, BackupFault::none, book);
}

std::shared_ptr<MemoryAddressBook> desktopBook(ContactsAuthorization status)
{
    auto book = std::make_shared<MemoryAddressBook>();
    book->setStatus(status);
    book->setContacts({ { .givenName = u"Ann"_s, .familyName = u"Desktop"_s, .phoneNumbers = { u"06 12 34 56 78"_s } },
        { .givenName = u"Desk"_s, .familyName = u"Only"_s, .phoneNumbers = { u"+1 555 000 9999"_s } } });
    return book;
}

std::shared_ptr<Model> loaded(std::shared_ptr<MemoryAddressBook> desktop, const QStringList& vCards = {})
{
    std::shared_ptr<Model> model
        = Model::create(std::move(desktop), std::make_shared<quillo::FakeUserSession>(), quillo::vCardFiles(vCards));
    model->start();
    return model;
}

}  // namespace

class TestLoadBooks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void laterSourcesWin_data();
    void laterSourcesWin();
    void readsEachSourceOnce();
    void hostileBookIsLeftOutWhole();
    void backupBookComesBetween_data();
    void backupBookComesBetween();
    void backupBookIsASource_data();
    void backupBookIsASource();
    void withoutAnySourceStaysUnauthorized();
    void lateDesktopStatusLeavesTheLoads();
};

void TestLoadBooks::init()
{
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(QDir::homePath()));
    writeHistory();
    quillo::tools::writeSampleMacAddressBooks(QDir::homePath());
}

void TestLoadBooks::cleanup()
{
    quillo::finishBackgroundWork();
}

void TestLoadBooks::laterSourcesWin_data()
{
    QTest::addColumn<ContactsAuthorization>("desktop");
    QTest::addColumn<QString>("desktopOnly");
    QTest::newRow("desktop authorized") << ContactsAuthorization::authorized << u"Desk Only"_s;
    // The history's books are a source of their own: without the desktop's, there are names still.
    QTest::newRow("desktop denied") << ContactsAuthorization::denied << u"+15550009999"_s;
}

// The desktop's books, then the Mac's top database, then its accounts in byte order of their
// folders, then the files given.
void TestLoadBooks::laterSourcesWin()
{
    QFETCH(ContactsAuthorization, desktop);
    QFETCH(QString, desktopOnly);
    const std::shared_ptr<Model> model = loaded(desktopBook(desktop), { writeVCard() });
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(quillo::testing::titles(model->conversations()),
        (QStringList { u"Ann Lee"_s, u"Dana Roe"_s, u"Eve Stone"_s, u"Gil Card"_s, u"Zoé Wal"_s, u"Acme Plumbing"_s,
            u"+33699887766"_s, desktopOnly }));
    QCOMPARE(model->contacts(), ContactsAuthorization::authorized);
}

// The copies are gone once read; the desktop's book is read once per load.
void TestLoadBooks::readsEachSourceOnce()
{
    const std::shared_ptr<MemoryAddressBook> desktop = desktopBook(ContactsAuthorization::authorized);
    const std::shared_ptr<Model> model = loaded(desktop);
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(desktop->reads(), 1);
    const QStringList left
        = QDir(model->store()->snapshotDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY2(std::none_of(left.begin(), left.end(), [](const QString& name) { return name.startsWith(u"contacts"_s); }),
        qPrintable(left.join(u' ')));

    // A later load adds and overwrites; what no book has any more is not forgotten.
    QVERIFY(QDir(QDir::home().filePath(u"Library/Application Support"_s)).removeRecursively());
    model->load();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(desktop->reads(), 2);
    QCOMPARE(model->conversations()[0].title, u"Ann Desktop"_s);
    QCOMPARE(model->conversations()[4].title, u"Zoé Wal"_s);
}

// A book whose every name is 50 MB, generated from a few bytes on disk: the listing is the one
// without that book, and the others still name their people.
void TestLoadBooks::hostileBookIsLeftOutWhole()
{
    const QString later = QDir::home().filePath(u"Library/Application Support/AddressBook/Sources/"_s
        + QLatin1String(quillo::tools::laterSource) + u"/AddressBook-v22.abcddb"_s);
    QVERIFY(quillo::testing::execute(later,
        u"PRAGMA wal_checkpoint(TRUNCATE); ALTER TABLE ZABCDRECORD RENAME COLUMN ZFIRSTNAME TO KEPT; "
        "ALTER TABLE ZABCDRECORD ADD COLUMN ZFIRSTNAME TEXT AS (CAST(zeroblob(50000000) AS TEXT))"_s));
    const std::shared_ptr<Model> hostile = loaded(desktopBook(ContactsAuthorization::authorized));
    QTRY_COMPARE_WITH_TIMEOUT(hostile->stage().is, Case::list, loadTimeout);

    QVERIFY(QFile::remove(later));
    const std::shared_ptr<Model> without = loaded(desktopBook(ContactsAuthorization::authorized));
    QTRY_COMPARE_WITH_TIMEOUT(without->stage().is, Case::list, loadTimeout);
    QCOMPARE(quillo::testing::titles(hostile->conversations()), quillo::testing::titles(without->conversations()));
    QCOMPARE(hostile->conversations().first().title, u"Ann Lee"_s);
}

void TestLoadBooks::backupBookComesBetween_data()
{
    QTest::addColumn<std::optional<QByteArray>>("password");
    QTest::addColumn<PhoneBook>("book");
    QTest::addColumn<QStringList>("titles");
    const std::optional<QByteArray> plain;
    const std::optional<QByteArray> encrypted = quillo::testing::backupPassword;
    // Hana Sato's number and address are one person's: one conversation. Dana Roe would be the
    // Mac's name for the last.
    const QStringList fromTheBook { u"Hana Sato"_s, u"Omar Card"_s, u"Lucía Pérez"_s, u"+447700900123"_s };
    const QStringList withoutIt { u"Hana Desktop"_s, u"Omar Card"_s, u"+34612345678"_s, u"hana@example.jp"_s,
        u"+447700900123"_s };
    QTest::newRow("plain") << plain << PhoneBook::sample << fromTheBook;
    QTest::newRow("encrypted") << encrypted << PhoneBook::sample << fromTheBook;
    QTest::newRow("no book") << encrypted << PhoneBook::none << withoutIt;
    QTest::newRow("truncated") << plain << PhoneBook::truncated << withoutIt;
    QTest::newRow("bad padding") << encrypted << PhoneBook::badPadding << withoutIt;
    QTest::newRow("not a database") << plain << PhoneBook::notADatabase << withoutIt;
}

// With a backup, the phone's book comes after the desktop's and before the files given; the
// Mac's books in the home folder belong to the live folder's history and are not read.
void TestLoadBooks::backupBookComesBetween()
{
    QFETCH(std::optional<QByteArray>, password);
    QFETCH(PhoneBook, book);
    QFETCH(QStringList, titles);
    writePhoneBackup(password, book);
    auto desktop = std::make_shared<MemoryAddressBook>();
    desktop->setContacts(
        { { .givenName = u"Hana"_s, .familyName = u"Desktop"_s, .phoneNumbers = { u"090-1234-5678"_s } },
            { .givenName = u"Omar"_s, .familyName = u"Desktop"_s, .phoneNumbers = { u"050 123 4567"_s } } });
    const QString cards = writeVCard("BEGIN:VCARD\nVERSION:3.0\nN:Card;Omar;;;\nTEL:+971 50 123 4567\nEND:VCARD\n");
    const std::shared_ptr<Model> model
        = Model::create(desktop, std::make_shared<quillo::FakeUserSession>(), quillo::vCardFiles({ cards }));
    model->readBackup(backupFolder());
    model->givePassword(quillo::testing::backupPassword);
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(quillo::testing::titles(model->conversations()), titles);
    QCOMPARE(model->contacts(), ContactsAuthorization::authorized);
    QCOMPARE(desktop->reads(), 1);
}

void TestLoadBooks::backupBookIsASource_data()
{
    QTest::addColumn<PhoneBook>("book");
    QTest::addColumn<ContactsAuthorization>("contacts");
    QTest::addColumn<QString>("first");
    QTest::newRow("with its book") << PhoneBook::sample << ContactsAuthorization::authorized << u"Hana Sato"_s;
    QTest::newRow("without one") << PhoneBook::none << ContactsAuthorization::denied << u"+819012345678"_s;
}

// The Mac's books in the home folder count for the live folder only.
void TestLoadBooks::backupBookIsASource()
{
    QFETCH(PhoneBook, book);
    QFETCH(ContactsAuthorization, contacts);
    QFETCH(QString, first);
    writePhoneBackup(std::nullopt, book);
    const std::shared_ptr<Model> model
        = Model::create(desktopBook(ContactsAuthorization::denied), std::make_shared<quillo::FakeUserSession>());
    model->readBackup(backupFolder());
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(model->contacts(), contacts);
    QCOMPARE(model->conversations().first().title, first);
}

void TestLoadBooks::withoutAnySourceStaysUnauthorized()
{
    QVERIFY(QDir(QDir::home().filePath(u"Library/Application Support"_s)).removeRecursively());
    const std::shared_ptr<Model> model = loaded(desktopBook(ContactsAuthorization::denied));
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(model->contacts(), ContactsAuthorization::denied);
    QCOMPARE(model->conversations().first().title, u"+33612345678"_s);

    // A file named on the command line is a source, even one that holds no card.
    const QString empty = QDir::home().filePath(u"empty.vcf"_s);
    QFile file(empty);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const std::shared_ptr<Model> withFile = loaded(desktopBook(ContactsAuthorization::denied), { empty });
    QTRY_COMPARE_WITH_TIMEOUT(withFile->stage().is, Case::list, loadTimeout);
    QCOMPARE(withFile->contacts(), ContactsAuthorization::authorized);
}

// The first status, read when the model is made, is the desktop's alone: coming after a load, it
// leaves the status that load found in all the books.
void TestLoadBooks::lateDesktopStatusLeavesTheLoads()
{
    const std::shared_ptr<MemoryAddressBook> desktop = desktopBook(ContactsAuthorization::denied);
    desktop->holdNextStatus();
    const std::shared_ptr<Model> model
        = Model::create(desktop, std::make_shared<quillo::FakeUserSession>(), quillo::vCardFiles({}));
    QTRY_VERIFY_WITH_TIMEOUT(desktop->statusHeld(), loadTimeout);
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(model->contacts(), ContactsAuthorization::authorized);
    desktop->releaseStatus();
    quillo::finishBackgroundWork();
    QCOMPARE(model->contacts(), ContactsAuthorization::authorized);
}

QTEST_GUILESS_MAIN(TestLoadBooks)
#include "TestLoadBooks.moc"
