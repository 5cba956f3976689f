/*
 * Drives a Model through loading, polling for access, filtering, asking for contacts and being
 * destroyed, using a history generated in the home folder and an in-memory address book. Before
 * each test the home folder is emptied and the book replaced, so a test that writes no history
 * starts without one. Task results and poll ticks come in only while the event loop runs: a value
 * checked straight after a call is what the call itself set, and the QTRY macros and qWait let the
 * rest arrive. The book's read counter shows how many loads read contacts. After each test the
 * background work is finished before the check for leftover snapshots.
 */
#include "messages/ContactNames.h"
#include "model/Background.h"
#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/SnapshotFolders.h"
#include "tests/support/Titles.h"
#include "tools/HistoryWriter.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;
using quillo::ContactsAuthorization;
using quillo::Conversation;
using quillo::MemoryAddressBook;
using quillo::MessagesError;
using quillo::Model;
using quillo::tools::HistoryWriter;
using Case = quillo::Model::Stage::Case;
using quillo::testing::snapshotFolders;
using quillo::testing::titles;

namespace {

constexpr int loadTimeout = 20000;
constexpr int pollTimeout = 5000;  // a few ticks of the 1.5-second poll

QDir messagesFolder()
{
    return QDir(QDir::home().filePath(u"Library/Messages"_s));
}

// Ann Lee over her phone number, and a group named Family.
void writeHistory()
{
    // The writer goes out of scope when this returns, so a caller starts its model only once the
    // writer is gone.
    HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    const qint64 bob = history.addHandle(u"bob@example.com"_s);
    const qint64 withAnn = history.addChat({ ann });
    const qint64 family = history.addChat({ ann, bob }, u"Family"_s);
    history.addMessage({ .chat = withAnn, .handle = ann, .date = 700000000, .text = u"hello"_s });
    // Its date is 100 above Ann's message, which puts Family before Ann Lee in a listing that runs
    // from newest to oldest.
    history.addMessage({ .chat = family, .handle = bob, .date = 700000100, .text = u"dinner?"_s });
}

}  // namespace

class TestModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void startsEmpty();
    void startWithAccessLists();
    void startWithEmptyStoreListsNothing();
    void pollsUntilAccessAppears();
    void secondStartLeavesOneTimer();
    void retryWhilePollingLoadsTwice();
    void failedOpenEmptiesTheList();
    void notifiesBeforeEveryWrite();
    void stagesCompare();
    void filters_data();
    void filters();
    void refusedContactsOnlyRefreshTheStatus();
    void grantedContactsReloadWithNames();
    void answersAfterTheModelIsGoneChangeNothing();
    void lastReferenceOnATaskDestroysOnTheMainThread();
    void quittingMidLoadLeavesNoSnapshot();

private:
    std::shared_ptr<Model> makeModel();

    // Shared with the models, so a test can change the status or the access answer after a model
    // was made and count the reads it causes.
    std::shared_ptr<MemoryAddressBook> m_book;
};

std::shared_ptr<Model> TestModel::makeModel()
{
    return Model::create(m_book, std::make_shared<quillo::FakeUserSession>());
}

void TestModel::init()
{
    // Deletes everything under the home folder, so these tests need a throwaway home of their own.
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(QDir::homePath()));
    m_book = std::make_shared<MemoryAddressBook>();
    // The number is in national form while the history has +33612345678; the title Ann Lee appears
    // only if the two are matched.
    m_book->setContacts({ { .givenName = u"Ann"_s, .familyName = u"Lee"_s, .phoneNumbers = { u"0612345678"_s } } });
}

void TestModel::cleanup()
{
    // Has to come before the snapshot check, because a load that is still running may hold a
    // snapshot. It also lets tasks that use the book end before the test drops its reference.
    quillo::finishBackgroundWork();
    m_book.reset();
    QVERIFY2(snapshotFolders().isEmpty(), "a snapshot was left behind");
}

void TestModel::startsEmpty()
{
    m_book->setStatus(ContactsAuthorization::denied);
    const std::shared_ptr<Model> model = makeModel();
    QCOMPARE(model->stage(), Model::Stage { Case::loading });
    QVERIFY(model->conversations().isEmpty());
    QVERIFY(model->query().isEmpty());
    QVERIFY(!model->selected());
    QVERIFY(!model->store());
    // The address book's status is read on a background task, and comes in with one notification.
    QCOMPARE(model->contacts(), ContactsAuthorization::notDetermined);
    // Nothing has run the event loop since the model was made, so the spy is in place before the
    // status notification can arrive.
    const QSignalSpy spy(model.get(), &Model::objectWillChange);
    QTRY_COMPARE(model->contacts(), ContactsAuthorization::denied);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(model->stage(), Model::Stage { Case::loading });
    QCOMPARE(m_book->reads(), 0);
}

void TestModel::startWithAccessLists()
{
    writeHistory();
    const std::shared_ptr<Model> model = makeModel();
    model->start();
    // A new model is in this stage already; the check shows that start() found the history and did
    // not go to the access stage.
    QCOMPARE(model->stage().is, Case::loading);
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(titles(model->conversations()), (QStringList { u"Family"_s, u"Ann Lee"_s }));
    QVERIFY(model->store());
}

void TestModel::startWithEmptyStoreListsNothing()
{
    // Leaves a history with no chats, which must end as an empty list and not as an access or
    // error stage.
    HistoryWriter(QDir::homePath()).finish();
    const std::shared_ptr<Model> model = makeModel();
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QVERIFY(model->conversations().isEmpty());
}

void TestModel::pollsUntilAccessAppears()
{
    const std::shared_ptr<Model> model = makeModel();
    model->start();
    QCOMPARE(model->stage().is, Case::access);
    // Just over one 1.5-second tick, so the poll has looked once, found no history and read no
    // contacts.
    QTest::qWait(1600);
    QCOMPARE(model->stage().is, Case::access);
    QCOMPARE(m_book->reads(), 0);

    writeHistory();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, pollTimeout);
    QCOMPARE(m_book->reads(), 1);
    QTest::qWait(1600);  // the timer stopped itself: no second tick loads again
    QCOMPARE(m_book->reads(), 1);
}

void TestModel::secondStartLeavesOneTimer()
{
    const std::shared_ptr<Model> model = makeModel();
    model->start();
    model->start();
    writeHistory();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, pollTimeout);
    // Long enough for one more tick: a second timer left by the second start would load again and
    // raise the count to 2.
    QTest::qWait(1600);
    QCOMPARE(m_book->reads(), 1);
}

void TestModel::retryWhilePollingLoadsTwice()
{
    const std::shared_ptr<Model> model = makeModel();
    model->start();
    writeHistory();
    model->start();  // the access screen's retry
    QCOMPARE(model->stage().is, Case::loading);
    // The retry loads at once, and the poll begun by the first start still ticks and loads too.
    // The reads are awaited before the stage, since the list may already show after the first of
    // the two loads.
    QTRY_COMPARE_WITH_TIMEOUT(m_book->reads(), 2, pollTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
}

void TestModel::failedOpenEmptiesTheList()
{
    writeHistory();
    const std::shared_ptr<Model> model = makeModel();
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QVERIFY(!model->conversations().isEmpty());

    // A file that is no database in place of chat.db passes the access test but does not open.
    QVERIFY(messagesFolder().removeRecursively());
    QVERIFY(messagesFolder().mkpath(u"."_s));
    QFile file(messagesFolder().filePath(u"chat.db"_s));
    // SQLite takes an empty file for an empty database, so the file needs wrong content: 15 bytes
    // 300 times, 4500 in all.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a database\n"_ba.repeated(300)) > 0);
    // Writes out what QFile still buffers, so that the model meets the whole file.
    file.close();
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::error, loadTimeout);
    QCOMPARE(model->stage(), Model::Stage::error(MessagesError::openFailed));
    // The first load had filled both the list and the store; a failed reload must not leave the
    // old ones in place.
    QVERIFY(model->conversations().isEmpty());
    QVERIFY(!model->store());
}

void TestModel::notifiesBeforeEveryWrite()
{
    const std::shared_ptr<Model> model = makeModel();
    QStringList seen;
    // The slot reads the query while the signal is being emitted, so it records the value before
    // the write. The first setQuery gives an empty string, the second gives "a" although nothing
    // changes, and setSelected gives "a" again, as it notifies even when nothing was selected.
    connect(model.get(), &Model::objectWillChange, this, [&] { seen.append(model->query()); });
    model->setQuery(u"a"_s);
    model->setQuery(u"a"_s);
    model->setSelected(std::nullopt);
    QCOMPARE(seen, (QStringList { QString(), u"a"_s, u"a"_s }));

    writeHistory();
    // Lets the notification from the model's creation pass first; otherwise the spy below could
    // count it as a fifth.
    QTRY_COMPARE(model->contacts(), ContactsAuthorization::authorized);
    QSignalSpy spy(model.get(), &Model::objectWillChange);
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QCOMPARE(spy.count(), 4);  // loading, then the address-book status, the list and the stage
}

void TestModel::stagesCompare()
{
    const QUrl file = QUrl::fromLocalFile(u"/tmp/a.txt"_s);
    QCOMPARE(Model::Stage::done(file, 3), Model::Stage::done(file, 3));
    QVERIFY(!(Model::Stage::done(file, 3) == Model::Stage::done(file, 4)));
    // The third argument takes part in the comparison: false differs from leaving it to its
    // default.
    QVERIFY(!(Model::Stage::done(file, 3) == Model::Stage::done(file, 3, false)));
    QVERIFY(!(Model::Stage::done(file, 3) == Model::Stage::done(QUrl::fromLocalFile(u"/tmp/b.txt"_s), 3)));
    QCOMPARE(Model::Stage { Case::list }, Model::Stage { Case::list });
    QVERIFY(!(Model::Stage { Case::list } == Model::Stage { Case::saving }));
    QCOMPARE(Model::Stage::error(MessagesError::damaged), Model::Stage::error(MessagesError::damaged));
    QVERIFY(!(Model::Stage::error(MessagesError::damaged) == Model::Stage::error(MessagesError::wrongPassword)));
    QVERIFY(!(Model::Stage::error(MessagesError::noAccess) == Model::Stage::error(std::nullopt)));
}

void TestModel::filters_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("titles");

    // In the order the list shows them, which filters() sets up through the message dates.
    const QStringList all { u"Anna"_s, u"JOANNE"_s, u"\u00E9t\u00E9"_s, u"Bob"_s, u"İstanbul"_s };
    QTest::newRow("empty") << QString() << all;
    // The no-break space is trimmed like the space and the tab, which leaves an empty query that
    // matches everything.
    QTest::newRow("spaces and tabs") << u" \t\u00A0 "_s << all;
    QTest::newRow("trimmed and case-blind") << u" ann\t"_s << QStringList { u"Anna"_s, u"JOANNE"_s };
    QTest::newRow("line break is not trimmed") << u"ann\n"_s << QStringList();
    QTest::newRow("no accent folding") << u"ete"_s << QStringList();
    // The query is an e followed by a combining accent, the title has the single precomposed
    // letter; they match as canonically equivalent text.
    QTest::newRow("decomposed query") << u"e\u0301"_s << QStringList { u"\u00E9t\u00E9"_s };
    // The capital dotted İ lower-cases to two code points, i and U+0307, so the title begins with
    // this query only when the full mapping is used.
    QTest::newRow("full lower-case mapping") << u"i\u0307st"_s << QStringList { u"İstanbul"_s };
    QTest::newRow("no match") << u"zed"_s << QStringList();
}

void TestModel::filters()
{
    QFETCH(QString, query);
    QFETCH(QStringList, titles);

    HistoryWriter history(QDir::homePath());
    // Counts down by one per title, from 700000000 for Anna to 699999996 for İstanbul, so that
    // newest first keeps the order of the expected lists.
    qint64 date = 700000000;
    for (const QString& title : { u"Anna"_s, u"JOANNE"_s, u"\u00E9t\u00E9"_s, u"Bob"_s, u"İstanbul"_s }) {
        const qint64 handle = history.addHandle(title + u"@example.com"_s);
        // The second handle makes each chat a group, named by its title as Family is.
        const qint64 chat = history.addChat({ handle, history.addHandle(u"x"_s + title) }, title);
        history.addMessage({ .chat = chat, .handle = handle, .date = date--, .text = u"hi"_s });
    }
    // The writer is still in scope here, so it is finished explicitly before the model reads the
    // history.
    history.finish();
    const std::shared_ptr<Model> model = makeModel();
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    model->setQuery(query);
    // The fetched local variable titles hides the helper of that name, hence the leading colons.
    QCOMPARE(::titles(model->filtered()), titles);
}

void TestModel::refusedContactsOnlyRefreshTheStatus()
{
    writeHistory();
    m_book->setStatus(ContactsAuthorization::notDetermined);
    const std::shared_ptr<Model> model = makeModel();
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    m_book->setAccessAnswer(false);
    // Set before asking, so that the status the model reads after the refusal is already the new
    // one.
    m_book->setStatus(ContactsAuthorization::denied);
    QSignalSpy spy(model.get(), &Model::objectWillChange);
    model->askContacts();
    QTRY_COMPARE(model->contacts(), ContactsAuthorization::denied);
    // Gives a wrongly started reload time to show up as further notifications.
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(model->stage().is, Case::list);
    QVERIFY(titles(model->conversations()).contains(u"+33612345678"_s));
}

void TestModel::grantedContactsReloadWithNames()
{
    writeHistory();
    m_book->setStatus(ContactsAuthorization::notDetermined);
    const std::shared_ptr<Model> model = makeModel();
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QVERIFY(titles(model->conversations()).contains(u"+33612345678"_s));

    m_book->setStatus(ContactsAuthorization::authorized);
    // Taken as a baseline, so the test does not depend on whether the load without permission read
    // the book.
    const int reads = m_book->reads();
    model->askContacts();
    // The stage is still list from the first load, so waiting for it alone could succeed before
    // the reload began; the extra read proves that one is under way.
    QTRY_COMPARE_WITH_TIMEOUT(m_book->reads(), reads + 1, loadTimeout);
    QCOMPARE(model->contacts(), ContactsAuthorization::authorized);
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeout);
    QVERIFY(titles(model->conversations()).contains(u"Ann Lee"_s));
}

void TestModel::answersAfterTheModelIsGoneChangeNothing()
{
    std::shared_ptr<Model> model = makeModel();
    model->start();  // no history: polls
    model->askContacts();
    // Drops the test's reference with the answer and the poll outstanding. There is nothing left
    // to compare: the test passes if neither touches the destroyed model.
    model.reset();
    QTest::qWait(1700);  // the answer and a tick would have come by now
}

void TestModel::lastReferenceOnATaskDestroysOnTheMainThread()
{
    writeHistory();
    std::shared_ptr<Model> model = makeModel();
    QThread* destroyedOn = nullptr;
    // A direct connection runs the slot in the thread that destroys the model. A queued one would
    // run it in the test's own thread and hide a destruction on the task's thread.
    connect(
        model.get(), &QObject::destroyed, this, [&] { destroyedOn = QThread::currentThread(); }, Qt::DirectConnection);
    model->start();
    model.reset();  // the load task now holds the only reference
    QTRY_VERIFY_WITH_TIMEOUT(destroyedOn != nullptr, loadTimeout);
    QCOMPARE(destroyedOn, thread());
}

void TestModel::quittingMidLoadLeavesNoSnapshot()
{
    writeHistory();
    // Each round drops a model right after two starts, and the five rounds overlap, so models go
    // away at different points of their loads.
    for (int i = 0; i < 5; ++i) {
        std::shared_ptr<Model> model = makeModel();
        model->start();
        model->start();
        model.reset();
    }
    quillo::finishBackgroundWork();
    QVERIFY(snapshotFolders().isEmpty());
}

// No window is needed, only the core application's event loop, which delivers timer ticks and
// posted results.
QTEST_GUILESS_MAIN(TestModel)
#include "TestModel.moc"
