/*
 * Checks how ContactNames turns a phone number or e-mail handle into a person's name.
 * MemoryAddressBook plays the system's address book: a test fills it, calls load() to index it,
 * then asks name(), which gives the handle back unchanged when nothing matches. Table-driven rows
 * cover how numbers are reduced to keys, how addresses are compared and which name of a contact is
 * shown. Further tests cover refused access, repeated and failing loads, the thread on which an
 * access request is answered, and loads racing with lookups.
 */
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QThread>
#include <QtTest>

#include "messages/ContactNames.h"
#include "platform/fake/MemoryAddressBook.h"

using namespace Qt::StringLiterals;
using quillo::AddressBookContact;
using quillo::ContactNames;
using quillo::ContactsAuthorization;
using quillo::MemoryAddressBook;

// Needed for the data columns, and has to stand outside any namespace.
Q_DECLARE_METATYPE(quillo::AddressBookContact)
Q_DECLARE_METATYPE(quillo::ContactsAuthorization)

namespace {

const QString frenchNumber = u"+33 1 23 45 67 89"_s;

// Fields left out stay empty, so a row names just the parts its rule depends on.
AddressBookContact person(
    const QString& given, const QString& family = {}, const QString& nickname = {}, const QString& organization = {})
{
    AddressBookContact contact;
    contact.givenName = given;
    contact.familyName = family;
    contact.nickname = nickname;
    contact.organization = organization;
    return contact;
}

// Replaces the whole list: withPhone(ann(), ...) no longer has the French number but keeps Ann's
// e-mail address.
AddressBookContact withPhone(AddressBookContact contact, const QString& number)
{
    contact.phoneNumbers = { number };
    return contact;
}

AddressBookContact withEmail(AddressBookContact contact, const QString& address)
{
    contact.emailAddresses = { address };
    return contact;
}

AddressBookContact ann()
{
    return withEmail(withPhone(person(u"Ann"_s, u"Lee"_s), frenchNumber), u"ann@example.com"_s);
}

AddressBookContact bob()
{
    return withEmail(withPhone(person(u"Bob"_s), u"+44 20 7946 0958"_s), u"bob@example.org"_s);
}

// Keeps a handle on the book so that a test can change it behind the index. The book must be
// declared first, as names is built from it and members are initialised in order.
struct Index
{
    std::shared_ptr<MemoryAddressBook> book = std::make_shared<MemoryAddressBook>();
    ContactNames names { book };
};

}  // namespace

class TestContactNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void digits_data();
    void digits();
    void name_data();
    void name();
    void loadWithoutAuthorizationResolvesNothing_data();
    void loadWithoutAuthorizationResolvesNothing();
    void refreshKeepsEarlierEntries();
    void failedReadKeepsDeliveredEntries();
    void requestCompletesOnMainThread_data();
    void requestCompletesOnMainThread();
    void concurrentLoadsAndLookups();
};

// The expected key is the last nine digits, which makes international and national forms meet:
// 33123456789 and 0123456789 both end in 123456789. Shorter numbers are kept whole.
void TestContactNames::digits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("international french") << frenchNumber << u"123456789"_s;
    QTest::newRow("national french") << u"01 23 45 67 89"_s << u"123456789"_s;
    QTest::newRow("parentheses and hyphens") << u"(01) 23-45-67-89"_s << u"123456789"_s;
    QTest::newRow("dots") << u"01.23.45.67.89"_s << u"123456789"_s;
    QTest::newRow("fewer than nine") << u"+1 (234) 56"_s << u"123456"_s;
    QTest::newRow("empty") << QString() << QString();
    // Letters are not turned into keypad digits: 1, 800 and 42 are all that is left.
    QTest::newRow("letters dropped") << u"1-800-FLOWERS-42"_s << u"180042"_s;
    // Digits of other scripts count as digits and keep their script. Ten go in, and the first one,
    // a zero, falls off.
    QTest::newRow("arabic-indic") << u"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669"_s
                                  << u"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669"_s;
    QTest::newRow("fullwidth") << u"\uFF10\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17\uFF18\uFF19"_s
                               << u"\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17\uFF18\uFF19"_s;
    QTest::newRow("devanagari") << u"+\u096F\u0967 \u096F\u096E\u096D\u096C\u096B \u096A\u0969\u0968\u0967\u0966"_s
                                << u"\u096E\u096D\u096C\u096B\u096A\u0969\u0968\u0967\u0966"_s;
    // Each of these digits takes two UTF-16 units, so walking the string unit by unit would not
    // recognise them.
    QTest::newRow("beyond the basic plane")
        << u"+\U0001D7CF \U0001D7D0\U0001D7D1"_s << u"\U0001D7CF\U0001D7D0\U0001D7D1"_s;
    QTest::newRow("combining mark kept") << u"1\u0301 234"_s << u"1\u0301234"_s;
    QTest::newRow("combining mark counted once") << u"01\u0301 23 45 67 89"_s << u"1\u030123456789"_s;
    // The mark belongs to the plus sign and goes with it.
    QTest::newRow("marked plus dropped") << u"+\u0301 123"_s << u"123"_s;
    // Superscripts and fractions are not decimal digits, yet they stay in the key.
    QTest::newRow("superscript two") << u"1\u00B23"_s << u"1\u00B23"_s;
    QTest::newRow("vulgar half") << u"7\u00BD"_s << u"7\u00BD"_s;
}

void TestContactNames::digits()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(ContactNames::digits(text), expected);
}

// Where the expected text equals the handle, the row states that nothing may match.
void TestContactNames::name_data()
{
    QTest::addColumn<QList<AddressBookContact>>("book");
    QTest::addColumn<QString>("handle");
    QTest::addColumn<QString>("expected");

    // Gives the contact the number that the usual handle asks for, so these rows differ in their
    // name fields alone.
    const auto named = [](const AddressBookContact& contact) { return QList { withPhone(contact, frenchNumber) }; };
    const QString handle = u"+33123456789"_s;

    QTest::newRow("french number") << QList { ann() } << handle << u"Ann Lee"_s;
    QTest::newRow("national form of the number") << QList { ann() } << u"0123456789"_s << u"Ann Lee"_s;
    QTest::newRow("unknown number") << QList { ann() } << u"+33987654321"_s << u"+33987654321"_s;
    // Six digits are the least that is indexed; the rows below show 12345 refused and 123456
    // accepted.
    QTest::newRow("five digits not indexed") << QList { withPhone(ann(), u"12-345"_s) } << u"12345"_s << u"12345"_s;
    // Six code units but five characters, so the limit counts characters.
    QTest::newRow("five characters with a mark not indexed")
        << QList { withPhone(ann(), u"1\u03012345"_s) } << u"1\u03012345"_s << u"1\u03012345"_s;
    QTest::newRow("six digits indexed") << QList { withPhone(ann(), u"12-34-56"_s) } << u"123456"_s << u"Ann Lee"_s;
    // The key of this handle is 99123456. Equal endings are not enough: the whole key has to
    // match.
    QTest::newRow("six digits only under themselves")
        << QList { withPhone(ann(), u"12-34-56"_s) } << u"99123456"_s << u"99123456"_s;
    QTest::newRow("other-script digits stay apart")
        << QList { withPhone(ann(), u"0123456789"_s) }
        << u"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669"_s
        << u"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669"_s;
    // The same two marks in a different order. The keys must be brought to one normal form for
    // these to meet.
    QTest::newRow("canonically equivalent phone keys")
        << QList { withPhone(ann(), u"12345678 9\u0301\u0323"_s) } << u"123456789\u0323\u0301"_s << u"Ann Lee"_s;
    QTest::newRow("email ignores case") << QList { ann() } << u"ANN@Example.com"_s << u"Ann Lee"_s;
    QTest::newRow("book email in capitals")
        << QList { withEmail(ann(), u"ANN@EXAMPLE.COM"_s) } << u"ann@example.com"_s << u"Ann Lee"_s;
    // Lower case is for the lookup alone; a miss returns the handle as it was written.
    QTest::newRow("email miss keeps its case") << QList { ann() } << u"BOB@Example.com"_s << u"BOB@Example.com"_s;
    // An at sign sends the handle to the e-mail addresses, even though its digits match a number
    // in the book.
    QTest::newRow("at sign never a phone")
        << QList { withPhone(ann(), u"123456789"_s) } << u"123456789@example.com"_s << u"123456789@example.com"_s;
    QTest::newRow("phone never an email")
        << QList { withEmail(person(u"Ann"_s), u"123456789"_s) } << u"123456789"_s << u"123456789"_s;
    // U+0130 becomes two characters in lower case, i and a combining dot, so a mapping of one
    // character to one would miss this.
    QTest::newRow("full lower-case mapping")
        << QList { withEmail(ann(), u"\u0130nci@example.com"_s) } << u"i\u0307nci@example.com"_s << u"Ann Lee"_s;
    QTest::newRow("decomposed in the book")
        << QList { withEmail(ann(), u"re\u0301my@example.com"_s) } << u"r\u00E9my@example.com"_s << u"Ann Lee"_s;
    // Needs case folding and normalising together: E with a combining accent must meet the single
    // character é.
    QTest::newRow("decomposed in the handle")
        << QList { withEmail(ann(), u"r\u00E9my@example.com"_s) } << u"RE\u0301MY@example.com"_s << u"Ann Lee"_s;
    // From here on the rows fix the order of choice: given and family name first, then the
    // nickname, then the organization.
    QTest::newRow("given name only") << named(person(u"Ann"_s)) << handle << u"Ann"_s;
    QTest::newRow("family name only") << named(person({}, u"Lee"_s)) << handle << u"Lee"_s;
    QTest::newRow("names before nickname") << named(person(u"Ann"_s, {}, u"Annie"_s)) << handle << u"Ann"_s;
    QTest::newRow("nickname") << named(person({}, {}, u"Annie"_s, u"Acme"_s)) << handle << u"Annie"_s;
    QTest::newRow("organization") << named(person({}, {}, {}, u"Acme"_s)) << handle << u"Acme"_s;
    QTest::newRow("no name not indexed") << named(person({})) << handle << handle;
    // A field counts as filled when it is not empty, so a single space wins over the nickname.
    QTest::newRow("space is a name") << named(person(u" "_s, {}, u"Annie"_s)) << handle << u" "_s;
    // The parts are joined by one space and keep their own: " Ann" and "Lee " give " Ann Lee ".
    QTest::newRow("names not trimmed") << named(person(u" Ann"_s, u"Lee "_s)) << handle << u" Ann Lee "_s;
    // Both contacts hold the number, and the one delivered last takes it.
    QTest::newRow("later contact wins") << QList { ann(), withPhone(bob(), u"01 23 45 67 89"_s) } << handle << u"Bob"_s;
    QTest::newRow("later email wins") << QList { ann(), withEmail(bob(), u"Ann@Example.com"_s) } << u"ann@example.com"_s
                                      << u"Bob"_s;
    QTest::newRow("nameless contact overwrites nothing")
        << QList { ann(), withPhone(person({}), frenchNumber) } << handle << u"Ann Lee"_s;
}

void TestContactNames::name()
{
    QFETCH(QList<AddressBookContact>, book);
    QFETCH(QString, handle);
    QFETCH(QString, expected);
    Index index;
    index.book->setContacts(book);

    // The lookup follows directly, so load() must have finished indexing when it returns.
    index.names.load();

    QCOMPARE(index.names.name(handle), expected);
}

void TestContactNames::loadWithoutAuthorizationResolvesNothing_data()
{
    QTest::addColumn<ContactsAuthorization>("status");

    QTest::newRow("not determined") << ContactsAuthorization::notDetermined;
    QTest::newRow("restricted") << ContactsAuthorization::restricted;
    QTest::newRow("denied") << ContactsAuthorization::denied;
}

// A load without authorization must fill nothing, though the book has a matching contact. It must
// not block later loads either: once the status changes, the next load() finds Ann.
void TestContactNames::loadWithoutAuthorizationResolvesNothing()
{
    QFETCH(ContactsAuthorization, status);
    Index index;
    index.book->setContacts({ ann() });
    index.book->setStatus(status);

    index.names.load();

    QCOMPARE(index.names.status(), status);
    QCOMPARE(index.names.name(u"+33123456789"_s), u"+33123456789"_s);
    QCOMPARE(index.names.name(u"ann@example.com"_s), u"ann@example.com"_s);

    index.book->setStatus(ContactsAuthorization::authorized);
    index.names.load();
    QCOMPARE(index.names.name(u"ann@example.com"_s), u"Ann Lee"_s);
}

// load() adds to the index and overwrites, but does not clear. The second book gives Ann's address
// to Bob and drops her number, so the address now resolves to Bob while the number still gives
// Ann.
void TestContactNames::refreshKeepsEarlierEntries()
{
    Index index;
    index.book->setContacts({ ann() });
    index.names.load();
    AddressBookContact renamed = bob();
    renamed.emailAddresses = { u"ann@example.com"_s };
    index.book->setContacts({ renamed });

    index.names.load();

    QCOMPARE(index.names.name(u"+33123456789"_s), u"Ann Lee"_s);
    QCOMPARE(index.names.name(u"ann@example.com"_s), u"Bob"_s);
    QCOMPARE(index.names.name(u"+442079460958"_s), u"Bob"_s);

    // Neither an emptied book nor lost authorization removes what was indexed before.
    index.book->setContacts({});
    index.book->setStatus(ContactsAuthorization::denied);
    index.names.load();
    QCOMPARE(index.names.name(u"+442079460958"_s), u"Bob"_s);
}

void TestContactNames::failedReadKeepsDeliveredEntries()
{
    Index index;
    index.book->setContacts({ ann(), bob(), withEmail(person(u"Carol"_s), u"carol@example.net"_s) });
    // The read breaks off after two contacts. Ann and Bob were delivered and stay, while Carol's
    // handle comes back unresolved.
    index.book->setFailureAfter(2);

    index.names.load();

    QCOMPARE(index.names.name(u"ann@example.com"_s), u"Ann Lee"_s);
    QCOMPARE(index.names.name(u"bob@example.org"_s), u"Bob"_s);
    QCOMPARE(index.names.name(u"carol@example.net"_s), u"carol@example.net"_s);
}

void TestContactNames::requestCompletesOnMainThread_data()
{
    QTest::addColumn<bool>("granted");

    QTest::newRow("granted") << true;
    QTest::newRow("refused") << false;
}

void TestContactNames::requestCompletesOnMainThread()
{
    QFETCH(bool, granted);
    // Held by shared pointer so that an answer arriving after a timeout still has somewhere to
    // write. The fields are atomic because the thread of the callback is the very thing being
    // tested.
    struct Outcome
    {
        std::atomic<bool> completed = false;
        std::atomic<bool> granted = false;
        std::atomic<bool> onMainThread = false;
    };
    const auto outcome = std::make_shared<Outcome>();
    Index index;
    index.book->setAccessAnswer(granted);

    index.names.request([outcome](bool answer) {
        outcome->granted = answer;
        outcome->onMainThread = QThread::currentThread() == qApp->thread();
        // Set last, so that whoever sees completed also sees the other two values.
        outcome->completed = true;
    });

    // The answer must not arrive from inside request(); it comes once the event loop runs, which
    // the wait below does.
    QVERIFY(!outcome->completed);
    QTRY_VERIFY_WITH_TIMEOUT(outcome->completed, 30000);
    QVERIFY(outcome->onMainThread);
    QCOMPARE(outcome->granted.load(), granted);
}

// Loaders, lookups and a book that changes under them all run at once; every lookup must give
// the handle or one of the names the book ever held for it.
void TestContactNames::concurrentLoadsAndLookups()
{
    constexpr int people = 100;
    QList<AddressBookContact> first;
    QList<AddressBookContact> second;
    QStringList handles;
    for (int i = 0; i < people; ++i) {
        // Pads to four digits: person 7 has +33 6 12 34 0007, whose key is 612340007, so all
        // hundred keys differ.
        const QString number = u"+33 6 12 34 %1"_s.arg(i, 4, 10, QLatin1Char('0'));
        const QString address = u"person%1@example.com"_s.arg(i);
        first.append(withEmail(withPhone(person(u"Person"_s, QString::number(i)), number), address));
        second.append(withEmail(withPhone(person(u"Renamed"_s, QString::number(i)), number), address));
        // Each person adds two entries, the number at 2i and the address at 2i + 1. The capitals
        // make the lookup fold case.
        handles << u"+3361234%1"_s.arg(i, 4, 10, QLatin1Char('0')) << u"Person%1@Example.COM"_s.arg(i);
    }
    Index index;
    index.book->setContacts(first);

    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int n = 0; n < 40; ++n) {
                index.names.load();
            }
        });
    }
    threads.emplace_back([&] {
        for (int n = 0; n < 200; ++n) {
            index.book->setContacts(n % 2 == 0 ? second : first);
        }
    });
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop changes it while the thread runs.
        threads.emplace_back([&, t] {
            for (int n = 0; n < 4000; ++n) {
                // 7 shares no factor with the 200 handles, so the walk reaches each one, 20 times
                // in 4000 steps.
                const qsizetype i = (n * 7 + t) % handles.size();
                // Halving the position gives the person: handles 12 and 13 both belong to person
                // 6.
                const QString person = QString::number(i / 2);
                const QString found = index.names.name(handles[i]);
                // The bare handle is allowed because a lookup may run before the first load has
                // indexed it. A mix of two people's data is what would count as wrong.
                if (found != handles[i] && found != u"Person "_s + person && found != u"Renamed "_s + person) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    QCOMPARE(wrong.load(), 0);
    for (qsizetype i = 0; i < handles.size(); ++i) {
        // After 120 loads each handle must have a name. Which of the two it is depends on timing,
        // so it is not checked.
        QVERIFY2(index.names.name(handles[i]) != handles[i], qPrintable(handles[i]));
    }
}

QTEST_GUILESS_MAIN(TestContactNames)
#include "TestContactNames.moc"
