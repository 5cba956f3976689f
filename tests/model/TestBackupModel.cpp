/*
 * Tests how Model moves between its stages when the history comes from a phone's backup, from the
 * live folder, or from one after the other. A test writes histories under the home directory,
 * picks a source with readBackup() or readLiveFolder(), and calls start(), load() or unlock(),
 * whose background work reports back through the event loop. The QTRY macros wait for one outcome;
 * finishBackgroundWork() is used where the work must have ended and its result must have arrived.
 * The model shares m_book with the test, and its count of reads tells how many loads opened a
 * history.
 */
#include "messages/ContactNames.h"
#include "messages/KeyDerivation.h"
#include "model/Background.h"
#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/SampleBackups.h"
#include "tests/support/SnapshotFolders.h"
#include "tests/support/Titles.h"
#include "tools/HistoryWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using quillo::MemoryAddressBook;
using quillo::MessagesError;
using quillo::Model;
using quillo::testing::backupPassword;
using quillo::testing::snapshotFolders;
using quillo::testing::titles;
using quillo::testing::writeBackupOf;
using quillo::tools::HistoryWriter;
using Case = quillo::Model::Stage::Case;

namespace {

// In milliseconds, and an upper limit: the QTRY macros return as soon as their condition holds, so
// a high value costs time just when a test fails.
constexpr int loadTimeout = 20000;
// A phone's ten million iterations take seconds in a release build, and up to about 20 seconds
// under AddressSanitizer on a busy machine: only a hung derivation comes near this.
constexpr int derivationTimeout = 120000;
constexpr int pastOnePoll = 1700;  // ms: a poll tick, had one been started, would have come

// A second home inside the test's own: HistoryWriter puts Library/Messages/chat.db below it, so
// the phone's history and the live one never share a file.
QString phoneHome()
{
    return QDir::home().filePath(u"phone"_s);
}

// readBackup() is given either this folder or, in backupListsWithoutWaitingForAccess(), the Backup
// folder above it.
QString backupFolder()
{
    return QDir::home().filePath(u"Backup/00008110-001A2C3E0E12801E"_s);
}

// The phone's history, in its backup: one group named From the phone.
void writePhoneBackup(const std::optional<QByteArray>& password)
{
    {
        // The inner block destroys the writer before writeBackupOf() takes chat.db as its source.
        HistoryWriter history(phoneHome());
        const qint64 ann = history.addHandle(u"+33612345678"_s);
        const qint64 bob = history.addHandle(u"bob@example.com"_s);
        const qint64 group = history.addChat({ ann, bob }, u"From the phone"_s);
        history.addMessage({ .chat = group, .handle = bob, .date = 700000100000000000, .text = u"hi"_s });
    }
    writeBackupOf(phoneHome() + u"/Library/Messages/chat.db"_s, backupFolder(), password);
}

// The live folder's history: one group named On the Mac.
void writeLiveHistory()
{
    // People are the same as in the phone's history, but the group's title differs, so titles()
    // tells which of the two is open.
    HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    const qint64 bob = history.addHandle(u"bob@example.com"_s);
    const qint64 group = history.addChat({ ann, bob }, u"On the Mac"_s);
    history.addMessage({ .chat = group, .handle = ann, .date = 700000000, .text = u"hello"_s });
}

}  // namespace

class TestBackupModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void backupListsWithoutWaitingForAccess();
    void unreadableBackupFailsWithoutPolling_data();
    void unreadableBackupFailsWithoutPolling();
    void encryptedBackupWaitsForItsPassword();
    void sourceIsChosenAtAnyTime();
    void choosingABackupStopsTheAccessPoll();
    void changingTheHistoryEmptiesItsState();
    void loadOfAnOldHistoryIsDropped();
    void chooserNeverMovesOnByItself();
    void noPollOnceAHistoryWasOpened();
    void unlockingHasAStageOfItsOwn();
    void goingBackAbandonsTheDerivation();
    void findsTheBackupsAndTheLiveFolder();
    void namesStayWithTheirHistory();

private:
    // The model gets the very book the test holds, so reads() can be asked after a load. The user
    // session is a new one for each model.
    std::shared_ptr<Model> makeModel() const
    {
        return Model::create(m_book, std::make_shared<quillo::FakeUserSession>());
    }

    // Made anew by init() for each test and data row, so the count of reads starts afresh.
    std::shared_ptr<MemoryAddressBook> m_book;
};

void TestBackupModel::init()
{
    // Wipes the whole home directory, which must therefore belong to the test, then makes it again
    // empty. Without a live history, a new model starts in the access stage unless a backup is
    // chosen.
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(QDir::homePath()));
    m_book = std::make_shared<MemoryAddressBook>();
}

void TestBackupModel::cleanup()
{
    // Background tasks may still hold a history after the test's model has gone, so they are
    // waited for first. Only then does an empty snapshotFolders() show that no snapshot was left
    // behind.
    quillo::finishBackgroundWork();
    m_book.reset();
    QCOMPARE(snapshotFolders(), QStringList());
}

void TestBackupModel::backupListsWithoutWaitingForAccess()
{
    writePhoneBackup(std::nullopt);
    const std::shared_ptr<Model> model = makeModel();
    // The folder given is the one above the backup, so the model has to find the backup one level
    // down. No live history exists, so a model that waited for access would never get to the list.
    model->readBackup(QDir::home().filePath(u"Backup"_s));
    model->start();
    QCOMPARE(model->stage().is, Case::loading);
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(titles(model->conversations()), QStringList { u"From the phone"_s });
    QVERIFY(model->store());
}

void TestBackupModel::unreadableBackupFailsWithoutPolling_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<MessagesError>("reason");
    QTest::newRow("missing") << u"Backup/missing"_s << MessagesError::notABackup;
    QTest::newRow("a folder without a backup") << u"phone"_s << MessagesError::notABackup;
}

void TestBackupModel::unreadableBackupFailsWithoutPolling()
{
    QFETCH(QString, folder);
    QFETCH(MessagesError, reason);

    writeLiveHistory();  // there to be found by a poll that must not run
    const std::shared_ptr<Model> model = makeModel();
    model->readBackup(QDir::home().filePath(folder));
    model->start();
    QCOMPARE(model->stage().is, Case::loading);
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::error, loadTimeout);
    // The stage's case alone would not tell one failure from another, so the whole stage is
    // compared, reason included.
    QCOMPARE(model->stage(), Model::Stage::error(reason));
    QTest::qWait(pastOnePoll);
    // More than one poll tick has passed with a live history ready to be loaded, so an error that
    // still stands means that no poll runs.
    QCOMPARE(model->stage(), Model::Stage::error(reason));
    QCOMPARE(m_book->reads(), 0);  // names are read from an opened history only
}

void TestBackupModel::encryptedBackupWaitsForItsPassword()
{
    writePhoneBackup(backupPassword);
    const std::shared_ptr<Model> model = makeModel();
    model->readBackup(backupFolder());
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage(), Model::Stage::password(MessagesError::needsPassword), loadTimeout);
    // Locked, it still says which backup it is, for the screen that asks its password.
    QVERIFY(!model->openBackup());
    QCOMPARE(model->chosenBackup()->deviceName, u"Quillo\u2019s iPhone"_s);

    QByteArray typed = "not it";
    model->givePassword(typed);
    typed.fill('\0');  // the model keeps its own copy
    model->load();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage(), Model::Stage::password(MessagesError::wrongPassword), loadTimeout);
    model->start();  // a retry with no new password
    QTRY_COMPARE_WITH_TIMEOUT(model->stage(), Model::Stage::password(MessagesError::wrongPassword), loadTimeout);

    model->givePassword(backupPassword);
    model->load();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(titles(model->conversations()), QStringList { u"From the phone"_s });
    model->load();  // as askContacts() does: the keys serve again
    model->load();
    // The first start and the two tries with a wrong password opened nothing and read no names.
    // The load with the right password makes one read and the two reloads make it 3.
    QTRY_COMPARE_WITH_TIMEOUT(m_book->reads(), 3, loadTimeout);  // the loads that opened it
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(titles(model->conversations()), QStringList { u"From the phone"_s });
}

void TestBackupModel::sourceIsChosenAtAnyTime()
{
    writeLiveHistory();
    writePhoneBackup(backupPassword);
    const std::shared_ptr<Model> model = makeModel();
    model->givePassword(backupPassword);  // no backup yet: ignored
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(titles(model->conversations()), QStringList { u"On the Mac"_s });

    model->readBackup(backupFolder());
    model->load();
    // Had the password given before any backup was chosen been kept, the backup would have opened
    // here. It asks with needsPassword, not wrongPassword, since none was tried.
    QTRY_COMPARE_WITH_TIMEOUT(model->stage(), Model::Stage::password(MessagesError::needsPassword), loadTimeout);
    model->givePassword(backupPassword);
    model->load();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(titles(model->conversations()), QStringList { u"From the phone"_s });

    model->readLiveFolder();
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(titles(model->conversations()), QStringList { u"On the Mac"_s });
}

void TestBackupModel::choosingABackupStopsTheAccessPoll()
{
    writePhoneBackup(std::nullopt);
    const std::shared_ptr<Model> model = makeModel();
    model->start();
    // There is no live history yet, so the model waits for access and its poll is running when the
    // backup is chosen.
    QCOMPARE(model->stage().is, Case::access);
    model->readBackup(backupFolder());
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    writeLiveHistory();  // a poll still running would now find access and load the live folder
    QTest::qWait(pastOnePoll);
    // The one read belongs to the backup's load; a load of the live folder set off by the poll
    // would make it 2.
    QCOMPARE(m_book->reads(), 1);
    QCOMPARE(titles(model->conversations()), QStringList { u"From the phone"_s });
}

void TestBackupModel::changingTheHistoryEmptiesItsState()
{
    writeLiveHistory();
    writePhoneBackup(std::nullopt);
    const std::shared_ptr<Model> model = makeModel();
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QVERIFY(!model->openBackup());
    // Sets a query, and a selection below, so that with the conversations already listed
    // readBackup() has three things to clear and to announce.
    model->setQuery(u"mac"_s);
    model->setSelected(model->conversations().first());
    const std::shared_ptr<const quillo::ContactNames> liveNames = model->names();
    // A weak pointer, so the test does not itself keep the store open. liveNames above is a strong
    // one on purpose of the comparison below: while the old index lives, a new one cannot sit at
    // the same address.
    const std::weak_ptr<quillo::MessagesDB> liveStore = model->store();

    // Ends pending work before the spy exists, so that a late notification is not counted among
    // the three and no task still holds the store.
    quillo::finishBackgroundWork();
    const QSignalSpy changes(model.get(), &Model::objectWillChange);
    model->readBackup(backupFolder());
    // Nothing has run the event loop since readBackup(), so this and the checks below show that
    // the old history is let go within the call itself.
    QCOMPARE(changes.count(), 3);  // conversations, selection, query
    QVERIFY(model->conversations().isEmpty());
    QVERIFY(!model->selected());
    QVERIFY(model->query().isEmpty());
    QVERIFY(!model->store());
    QVERIFY(liveStore.expired());  // closed, its snapshot removed
    QVERIFY(model->names() != liveNames);  // one index per history
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(titles(model->conversations()), QStringList { u"From the phone"_s });
    QVERIFY(model->openBackup());
    QCOMPARE(model->openBackup()->deviceName, u"Quillo\u2019s iPhone"_s);
}

void TestBackupModel::loadOfAnOldHistoryIsDropped()
{
    writeLiveHistory();
    writePhoneBackup(backupPassword);
    const std::shared_ptr<Model> model = makeModel();
    model->start();  // the live folder's load runs on
    model->readBackup(backupFolder());
    // Two loads may now overlap, and either can end first. The outcome must depend on the source
    // chosen last, not on that order.
    model->start();
    quillo::finishBackgroundWork();  // both loads have ended and posted
    // The live history was there to be listed, so the password stage with no conversations shows
    // that its result was dropped.
    QCOMPARE(model->stage(), Model::Stage::password(MessagesError::needsPassword));
    QVERIFY(model->conversations().isEmpty());
    QVERIFY(!model->store());

    // A derivation under way for a backup that is no longer the model's is dropped too.
    model->unlock(backupPassword);
    QCOMPARE(model->stage().is, Case::unlocking);
    model->readLiveFolder();
    model->start();
    quillo::finishBackgroundWork();
    // Compared without a QTRY macro, since finishBackgroundWork() has already let the results
    // through.
    QCOMPARE(model->stage().is, Case::list);
    QCOMPARE(titles(model->conversations()), QStringList { u"On the Mac"_s });
    QVERIFY(!model->openBackup());
}

void TestBackupModel::chooserNeverMovesOnByItself()
{
    const std::shared_ptr<Model> model = makeModel();
    model->start();
    QCOMPARE(model->stage().is, Case::access);
    // Called while the access poll runs, so choose() has to stop it as well as change the stage.
    model->choose();
    QCOMPARE(model->stage().is, Case::choose);
    writeLiveHistory();  // the poll, had it gone on, would load it
    QTest::qWait(pastOnePoll);
    QCOMPARE(model->stage().is, Case::choose);

    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    model->load();  // a reload, as the address-book answer starts: the chooser drops it
    model->choose();
    quillo::finishBackgroundWork();
    // The reload has ended by now, so the chooser still showing means that its result was dropped
    // and is not merely late.
    QCOMPARE(model->stage().is, Case::choose);
    QCOMPARE(titles(model->conversations()), QStringList { u"On the Mac"_s });  // the history stays open
    QVERIFY(model->store());
}

void TestBackupModel::noPollOnceAHistoryWasOpened()
{
    writeLiveHistory();
    const std::shared_ptr<Model> model = makeModel();
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    // Takes the live history away after it was opened, so the next start() finds nothing and falls
    // back to the access stage.
    QVERIFY(QDir(QDir::home().filePath(u"Library/Messages"_s)).removeRecursively());
    model->start();
    QCOMPARE(model->stage().is, Case::access);
    writeLiveHistory();
    QTest::qWait(pastOnePoll);
    QCOMPARE(model->stage().is, Case::access);
    // The history is back and could be read, yet neither the stage nor the count has moved: the
    // single read is that of the first load. The access stage by itself therefore does not mean
    // that a poll is running.
    QCOMPARE(m_book->reads(), 1);
}

void TestBackupModel::unlockingHasAStageOfItsOwn()
{
    writePhoneBackup(backupPassword);
    const std::shared_ptr<Model> model = makeModel();
    model->readBackup(backupFolder());
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage(), Model::Stage::password(MessagesError::needsPassword), loadTimeout);
    model->unlock("not it");
    // unlock() changes the stage before it returns, so the screen can show the wait at once; the
    // wrong password is reported later.
    QCOMPARE(model->stage(), Model::Stage { Case::unlocking });
    QTRY_COMPARE_WITH_TIMEOUT(model->stage(), Model::Stage::password(MessagesError::wrongPassword), loadTimeout);

    // Going back drops the derivation: the chooser stays.
    model->unlock(backupPassword);
    model->choose();
    quillo::finishBackgroundWork();
    QCOMPARE(model->stage().is, Case::choose);
    QVERIFY(!model->store());

    model->readBackup(backupFolder());
    model->start();
    // The password of the dropped derivation was not kept: the same backup, chosen again, asks for
    // it as if none had been given.
    QTRY_COMPARE_WITH_TIMEOUT(model->stage(), Model::Stage::password(MessagesError::needsPassword), loadTimeout);
    model->unlock(backupPassword);
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(titles(model->conversations()), QStringList { u"From the phone"_s });
    // The waits above rely on this: if equality ignored the reason, waiting for wrongPassword
    // could pass on a stage that still says needsPassword.
    QVERIFY(
        Model::Stage::password(MessagesError::needsPassword) != Model::Stage::password(MessagesError::wrongPassword));
}

// A phone's ten million iterations take seconds; the load that is left does not wait for them.
void TestBackupModel::goingBackAbandonsTheDerivation()
{
    // The 10,000,000 rounds keep the derivation running long enough for the test to leave it
    // midway; with the 10 of the other count it could end before the check.
    quillo::tools::writeSampleBackup(
        backupFolder(), 10, { .password = backupPassword, .iterations = 10, .doubleIterations = 10'000'000 });
    const std::shared_ptr<Model> model = makeModel();
    model->readBackup(backupFolder());
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage(), Model::Stage::password(MessagesError::needsPassword), loadTimeout);
    model->unlock(backupPassword);
    // Waits until the derivation has really begun. Going back sooner might leave nothing to
    // abandon, and the check after finishBackgroundWork() would fail.
    QTRY_VERIFY_WITH_TIMEOUT(quillo::derivationsRunning(), loadTimeout);
    model->choose();
    quillo::finishBackgroundWork();
    // finishBackgroundWork() has returned while the derivation is still going, so the load gave up
    // waiting for it and did not sit it out.
    QVERIFY2(quillo::derivationsRunning(), "the load waited for the derivation it left");
    QCOMPARE(model->stage().is, Case::choose);
    QVERIFY(!model->store());
    // As just shown, finishBackgroundWork() does not wait for an abandoned derivation, so
    // cleanup() would not either. Its end is awaited here, to keep it from running on into the
    // next test.
    QTRY_VERIFY_WITH_TIMEOUT(!quillo::derivationsRunning(), derivationTimeout);
}

void TestBackupModel::findsTheBackupsAndTheLiveFolder()
{
    const std::shared_ptr<Model> model = makeModel();
    quillo::finishBackgroundWork();  // the address book's status is in
    const QSignalSpy changes(model.get(), &Model::objectWillChange);
    model->findBackups();
    // A search that finds nothing is announced too, once, so a screen can tell that it has ended.
    QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, loadTimeout);
    QVERIFY(model->backups().isEmpty());
    QVERIFY(!model->liveFolderFound());

    writeLiveHistory();
    writePhoneBackup(backupPassword);
    const QString found = QDir::home().filePath(u"Library/Application Support/MobileSync/Backup/phone"_s);
    // Makes just the parent folder: the rename below needs a target that does not exist yet.
    QVERIFY(QDir().mkpath(QFileInfo(found).absolutePath()));
    QVERIFY(QDir().rename(backupFolder(), found));
    // Beside it, a folder that holds no backup: it is told apart, with why.
    const QString half = QFileInfo(found).absolutePath() + u"/half"_s;
    QVERIFY(QDir().mkpath(half));
    model->findBackups();
    // The second search adds one notification, not one for each thing found: a backup, an
    // unreadable folder and the live folder arrive together.
    QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 2, loadTimeout);
    QCOMPARE(model->unreadableBackups(), (QList<quillo::UnreadableBackup> { { half, MessagesError::notABackup } }));
    QCOMPARE(model->backups().size(), 1);
    QCOMPARE(model->backups().first().path, found);
    // Known without a password: none was given to this model.
    QVERIFY(model->backups().first().encrypted);
    QVERIFY(model->liveFolderFound());
    QCOMPARE(model->stage().is, Case::loading);  // finding opens nothing
}

void TestBackupModel::namesStayWithTheirHistory()
{
    // The same number in both histories; only the backup's own book names it.
    const QString hana = u"+819012345678"_s;
    // The chats get no title of their own, so the title shown is the person's name, or the bare
    // number where no name is known.
    for (const QString& home : { phoneHome(), QDir::homePath() }) {
        HistoryWriter history(home);
        const qint64 handle = history.addHandle(hana);
        const qint64 chat = history.addChat({ handle });
        history.addMessage({ .chat = chat, .handle = handle, .date = 700000000, .text = u"hello"_s });
    }
    // This adds the sample address book to the backup, while m_book was left empty by the test.
    // The name can therefore come just from the backup.
    quillo::testing::writeBackupOf(phoneHome() + u"/Library/Messages/chat.db"_s, backupFolder(), std::nullopt,
        quillo::testing::BackupFault::none, quillo::testing::PhoneBook::sample);
    const std::shared_ptr<Model> model = makeModel();
    model->readBackup(backupFolder());
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(titles(model->conversations()), QStringList { u"Hana Sato"_s });

    model->readLiveFolder();
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(titles(model->conversations()), QStringList { hana });
    // name() gives back the number itself when the index has no name for it, so nothing from the
    // backup's book has carried over to the live history.
    QCOMPARE(model->names()->name(hana), hana);
}

QTEST_GUILESS_MAIN(TestBackupModel)
#include "TestBackupModel.moc"
