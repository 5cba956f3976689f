#include <csignal>
#include <memory>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "model/Background.h"
#include "model/Model.h"
#include "platform/SystemAddressBook.h"
#include "platform/eds/EdsAddressBook.h"
#include "platform/fake/FakeUserSession.h"
#include "tests/support/SnapshotFolders.h"
#include "tools/HistoryWriter.h"

using namespace Qt::StringLiterals;
using quillo::ContactsAuthorization;
using quillo::EdsAddressBook;
using quillo::Model;
using quillo::testing::snapshotFolders;
using quillo::tools::HistoryWriter;
using Case = quillo::Model::Stage::Case;

namespace {

// The address book's bound, and as much again for the listing and a slow machine; only a hang
// comes near it.
constexpr int boundMs = 2 * static_cast<int>(EdsAddressBook::defaultReadTimeout.count());
constexpr int commandTimeoutMs = 60000;

void writeHistory()
{
    HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    history.addMessage({ .chat = history.addChat({ ann }), .handle = ann, .date = 700000000, .text = u"hi"_s });
}

std::shared_ptr<Model> makeModel()
{
    return Model::create(quillo::systemAddressBook(), std::make_shared<quillo::FakeUserSession>());
}

}  // namespace

// Runs on a private bus whose daemon the test stops (SIGSTOP), as a wedged session bus would be:
// a connection to it is accepted but never greeted.
class TestStoppedBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void modelListsWhileTheStatusIsUnknown();
    void askingForContactsIsAnswered();
    void commandAnswers();

private:
    qint64 m_daemon = 0;
};

void TestStoppedBus::initTestCase()
{
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(u"org.freedesktop.DBus"_s);
    QVERIFY2(pid.isValid(), qUtf8Printable(pid.error().message()));
    m_daemon = pid.value();
    QCOMPARE(::kill(static_cast<pid_t>(m_daemon), SIGSTOP), 0);
}

void TestStoppedBus::cleanupTestCase()
{
    QCOMPARE(::kill(static_cast<pid_t>(m_daemon), SIGCONT), 0);
}

void TestStoppedBus::init()
{
    QVERIFY(QDir::home().removeRecursively());
    writeHistory();
}

void TestStoppedBus::cleanup()
{
    quillo::finishBackgroundWork();
    QCOMPARE(snapshotFolders(), QStringList());
}

// A model made on the main thread leaves the status to a background task: it is not yet known
// when create() returns, the load lists without names, and the status comes once the bus has had
// its time.
void TestStoppedBus::modelListsWhileTheStatusIsUnknown()
{
    const std::shared_ptr<Model> model = makeModel();
    QCOMPARE(model->contacts(), ContactsAuthorization::notDetermined);
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, boundMs);
    QCOMPARE(model->conversations().size(), 1);
    QCOMPARE(model->conversations().first().title, u"+33612345678"_s);
    QTRY_COMPARE_WITH_TIMEOUT(model->contacts(), ContactsAuthorization::restricted, boundMs);
}

// The answer is worked out off the main thread too, and it refreshes only the status: it is not
// granted, so no load follows in the same step.
void TestStoppedBus::askingForContactsIsAnswered()
{
    const std::shared_ptr<Model> model = makeModel();
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, boundMs);
    QTRY_COMPARE_WITH_TIMEOUT(model->contacts(), ContactsAuthorization::restricted, boundMs);
    const QSignalSpy spy(model.get(), &Model::objectWillChange);
    model->askContacts();
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 2 * boundMs);
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(model->contacts(), ContactsAuthorization::restricted);
    QCOMPARE(model->stage().is, Case::list);
}

void TestStoppedBus::commandAnswers()
{
    QProcess command;
    command.start(QStringLiteral(CLI_PATH), { u"list"_s, u"--json"_s });
    QVERIFY(command.waitForFinished(commandTimeoutMs));
    QCOMPARE(command.exitStatus(), QProcess::NormalExit);
    QCOMPARE(command.exitCode(), 0);
    QVERIFY(command.readAllStandardOutput().contains("\"title\":\"+33612345678\""));
}

QTEST_GUILESS_MAIN(TestStoppedBus)
#include "TestStoppedBus.moc"
