#include <chrono>
#include <future>
#include <memory>

#include <QElapsedTimer>
#include <QTest>

#include "messages/ContactNames.h"
#include "platform/eds/EdsAddressBook.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using quillo::ContactNames;
using quillo::ContactsAuthorization;
using quillo::EdsAddressBook;

namespace {

// Far below the read timeout, so that a load that waited for the service shows.
constexpr qint64 promptMs = 5000;

const QByteArray busVariable = "DBUS_SESSION_BUS_ADDRESS";
const QByteArray displayVariable = "DISPLAY";

}  // namespace

// Runs on a private bus that can start no service, so that EDS is absent from it; the rows without
// a bus take its address away for the duration of each test.
class TestUnavailable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();
    void statusIsRestricted();
    void loadLeavesTheIndexAtOnce();
    void requestAccessAnswersFalse();

private:
    QByteArray m_bus;
    QByteArray m_display;
};

void TestUnavailable::initTestCase_data()
{
    QTest::addColumn<bool>("keepsBus");
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("bus without the address-book service") << true << QByteArray();
    QTest::newRow("bus address leading nowhere") << false << QByteArray("unix:path=/nonexistent");
    // Without a display there is no bus to start on demand either.
    QTest::newRow("no bus address, no display") << false << QByteArray();
}

void TestUnavailable::initTestCase()
{
    m_bus = qgetenv(busVariable);
    m_display = qgetenv(displayVariable);
    QVERIFY2(!m_bus.isEmpty(), "the test runs on a private session bus");
}

void TestUnavailable::init()
{
    QFETCH_GLOBAL(bool, keepsBus);
    QFETCH_GLOBAL(QByteArray, address);
    if (keepsBus) {
        return;
    }
    qunsetenv(displayVariable);
    if (address.isEmpty()) {
        qunsetenv(busVariable);
    } else {
        qputenv(busVariable, address);
    }
}

void TestUnavailable::cleanup()
{
    qputenv(busVariable, m_bus);
    if (!m_display.isEmpty()) {
        qputenv(displayVariable, m_display);
    }
}

void TestUnavailable::statusIsRestricted()
{
    QCOMPARE(EdsAddressBook().status(), ContactsAuthorization::restricted);
}

void TestUnavailable::loadLeavesTheIndexAtOnce()
{
    ContactNames names(std::make_shared<EdsAddressBook>());
    QElapsedTimer clock;
    clock.start();
    names.load();
    QVERIFY2(clock.elapsed() < promptMs, "the load waited for a service that is not there");
    QCOMPARE(names.name(u"+33612345678"_s), u"+33612345678"_s);
    QCOMPARE(names.name(u"ann@example.com"_s), u"ann@example.com"_s);
}

void TestUnavailable::requestAccessAnswersFalse()
{
    auto granted = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = granted->get_future();
    EdsAddressBook().requestAccess([granted](bool access) { granted->set_value(access); });
    QCOMPARE(answer.wait_for(20s), std::future_status::ready);
    QVERIFY(!answer.get());
}

QTEST_GUILESS_MAIN(TestUnavailable)
#include "TestUnavailable.moc"
