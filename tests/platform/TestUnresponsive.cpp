#include <memory>

#include <QDir>
#include <QProcess>
#include <QTest>

#include "messages/Messages.h"
#include "model/Background.h"
#include "model/Model.h"
#include "platform/SystemAddressBook.h"
#include "platform/eds/EdsAddressBook.h"
#include "platform/fake/FakeUserSession.h"
#include "tests/support/Titles.h"
#include "tools/HistoryWriter.h"

using namespace Qt::StringLiterals;
using quillo::ContactsAuthorization;
using quillo::Conversation;
using quillo::EdsAddressBook;
using quillo::Model;
using quillo::tools::HistoryWriter;
using Case = quillo::Model::Stage::Case;
using quillo::testing::titles;

namespace {

// The read timeout, and as much again for the listing and a slow machine; still short of the 25
// seconds a source registry waits for a silent service, so a load that waited for it fails.
constexpr int boundMs = 2 * static_cast<int>(EdsAddressBook::defaultReadTimeout.count());
constexpr int serviceStartMs = 20000;

// The names the installed EDS libraries call, whatever version they carry.
QStringList serviceNames()
{
    const QDir services(u"/usr/share/dbus-1/services"_s);
    const QStringList files = services.entryList({ u"org.gnome.evolution.dataserver.Sources*.service"_s,
        u"org.gnome.evolution.dataserver.AddressBook*.service"_s });
    constexpr QStringView suffix = u".service";
    QStringList names;
    for (const QString& file : files) {
        names.append(file.chopped(suffix.size()));
    }
    return names;
}

}  // namespace

// Runs on a private bus that can start no service, where a stand-in that never answers owns the
// address-book service's names.
class TestUnresponsive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void loadListsHandlesWithinTheTimeout();

private:
    QProcess m_service;
};

void TestUnresponsive::initTestCase()
{
    const QStringList names = serviceNames();
    QVERIFY2(names.size() >= 2, "the EDS service files are installed");
    m_service.start(QString::fromUtf8(QUILLO_SILENT_SERVICE), names);
    QVERIFY(m_service.waitForReadyRead(serviceStartMs));
    QCOMPARE(m_service.readLine(), QByteArray("ready\n"));
    QCOMPARE(EdsAddressBook().status(), ContactsAuthorization::authorized);
}

// The reader that waits for the stand-in ends once it is gone, so the exit need not wait it out.
void TestUnresponsive::cleanupTestCase()
{
    m_service.kill();
    QVERIFY(m_service.waitForFinished(serviceStartMs));
    quillo::finishBackgroundWork();
}

void TestUnresponsive::loadListsHandlesWithinTheTimeout()
{
    {
        HistoryWriter history(QDir::homePath());
        const qint64 ann = history.addHandle(u"+33612345678"_s);
        const qint64 bob = history.addHandle(u"bob@example.com"_s);
        history.addMessage({ .chat = history.addChat({ ann }), .handle = ann, .date = 700000000, .text = u"hi"_s });
        history.addMessage({ .chat = history.addChat({ bob }), .handle = bob, .date = 700000100, .text = u"yo"_s });
    }
    const std::shared_ptr<Model> model
        = Model::create(quillo::systemAddressBook(), std::make_shared<quillo::FakeUserSession>());
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, boundMs);
    QCOMPARE(titles(model->conversations()), (QStringList { u"bob@example.com"_s, u"+33612345678"_s }));
    // The load did ask the stand-in, and went on without its answer.
    const QByteArray calls = m_service.readAll();
    QVERIFY2(calls.startsWith("call "), calls.constData());
}

QTEST_GUILESS_MAIN(TestUnresponsive)
#include "TestUnresponsive.moc"
