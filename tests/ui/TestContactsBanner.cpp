/*
 * Opens the list screen with an in-memory address book and checks when the contacts banner shows,
 * goes away or explains itself. Each test writes a history, gives the book a status and only then
 * calls `open`, so the screen starts from that status. Later steps click the banner's buttons or
 * change the model, and compare the banner with what `m_model` reports.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "l10n/L10n.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/ui/ListScreen.h"

using namespace Qt::StringLiterals;
using quillo::ContactsAuthorization;
namespace L = quillo::L;
using quillo::MemoryAddressBook;
using Case = quillo::Model::Stage::Case;

class TestContactsBanner : public quillo::testing::ListScreenTest
{
    Q_OBJECT

private Q_SLOTS:
    void bannerFollowsContactsStatus_data();
    void bannerFollowsContactsStatus();
    void bannerCanBeClosed();
    void allowAsksForContacts();
    void allowWithoutAnAddressBookSaysWhereNamesComeFrom();
};

void TestContactsBanner::bannerFollowsContactsStatus_data()
{
    QTest::addColumn<ContactsAuthorization>("status");
    QTest::addColumn<bool>("shown");
    QTest::newRow("not determined") << ContactsAuthorization::notDetermined << true;
    QTest::newRow("restricted") << ContactsAuthorization::restricted << true;
    QTest::newRow("denied") << ContactsAuthorization::denied << true;
    // Granted access is the one status that hides the banner; a refusal or a restriction still
    // shows it.
    QTest::newRow("authorized") << ContactsAuthorization::authorized << false;
}

void TestContactsBanner::bannerFollowsContactsStatus()
{
    QFETCH(ContactsAuthorization, status);
    QFETCH(bool, shown);
    writeHistory();
    auto book = std::make_shared<MemoryAddressBook>();
    book->setStatus(status);
    open(book);
    QCOMPARE(child<QWidget>(u"contactsBanner"_s)->isVisible(), shown);
    // The caption is the same for all four statuses, and is checked even when the banner is
    // hidden.
    QCOMPARE(child<QPushButton>(u"allowContactsButton"_s)->text(), u"Where do names come from?"_s);
}

void TestContactsBanner::bannerCanBeClosed()
{
    writeHistory();
    auto book = std::make_shared<MemoryAddressBook>();
    book->setStatus(ContactsAuthorization::denied);
    open(book);
    QWidget* banner = child<QWidget>(u"contactsBanner"_s);
    QVERIFY(banner->isVisible());
    auto* close = child<QAbstractButton>(u"closeContactsButton"_s);
    QCOMPARE(close->accessibleName(), u"Close"_s);
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!banner->isVisible());
    // It stays away while the model changes.
    m_model->setQuery(u"t"_s);
    // Waiting for the filtered list makes sure the change has reached the screen before the banner
    // is looked at again.
    QTRY_COMPARE(visibleTitles(list()), QStringList { u"Team"_s });
    QVERIFY(!banner->isVisible());
}

void TestContactsBanner::allowAsksForContacts()
{
    writeHistory();
    auto book = std::make_shared<MemoryAddressBook>();
    book->setStatus(ContactsAuthorization::notDetermined);
    open(book);
    QWidget* banner = child<QWidget>(u"contactsBanner"_s);
    QVERIFY(banner->isVisible());
    // The user grants access in the system's prompt that the click brings up.
    book->setStatus(ContactsAuthorization::authorized);
    QTest::mouseClick(child<QPushButton>(u"allowContactsButton"_s), Qt::LeftButton);
    // The outcome may arrive after the click has returned, so it is polled for: first the model's
    // status, then the banner, then the list stage.
    QTRY_COMPARE_WITH_TIMEOUT(m_model->contacts(), ContactsAuthorization::authorized, loadTimeout);
    QTRY_VERIFY(!banner->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage().is, Case::list, loadTimeout);
}

void TestContactsBanner::allowWithoutAnAddressBookSaysWhereNamesComeFrom()
{
    writeHistory();
    auto book = std::make_shared<MemoryAddressBook>();
    book->setStatus(ContactsAuthorization::restricted);
    // Makes the fake book turn the request down, so the click cannot lead to access.
    book->setAccessAnswer(false);
    open(book);
    QWidget* banner = child<QWidget>(u"contactsBanner"_s);
    auto* where = child<QLabel>(u"contactsWhere"_s);
    QVERIFY(banner->isVisible());
    QVERIFY(!where->isVisible());
    // Measured before the explanation opens, as the base for the growth checked below.
    const int closedHeight = banner->height();
    QTest::mouseClick(child<QPushButton>(u"allowContactsButton"_s), Qt::LeftButton);
    // Checked without waiting, so the explanation has to open during the click itself.
    QVERIFY(where->isVisible());
    QCOMPARE(where->text(), L::t(u"contacts.where"_s));
    QVERIFY(where->text().contains(u"Contacts application"_s));
    // The answer leaves the banner, now taller by the whole explanation, in place.
    QTRY_VERIFY(banner->height() >= closedHeight + where->heightForWidth(where->width()));
    // Gives a late answer time to arrive; without the pause, a banner that hid itself a moment
    // afterwards would go unnoticed.
    QTest::qWait(50);
    QCOMPARE(m_model->contacts(), ContactsAuthorization::restricted);
    QVERIFY(banner->isVisible());
    QVERIFY(where->isVisible());
}

QTEST_MAIN(TestContactsBanner)
#include "TestContactsBanner.moc"
