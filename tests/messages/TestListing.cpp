/*
 * Checks how a message store written to disk is turned into a list of conversations: which chats
 * merge, what key and title they get, what is counted and how the result is ordered. A test writes
 * chats, handles and messages through a HistoryWriter into the home directory, calls finish, and
 * then reads them back through MessagesDB. The two listing helpers open the store on each call, so
 * changes to it must be complete before they run. Contact names come from an in-memory address
 * book. The tests share the home directory and ICU's default locale, which is why both are reset.
 */
#include "messages/ContactNames.h"
#include "messages/Messages.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/Sql.h"
#include "tools/HistoryWriter.h"

#include <QDir>
#include <QTest>

#include <unicode/locid.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using quillo::AddressBookContact;
using quillo::ContactNames;
using quillo::Conversation;
using quillo::MemoryAddressBook;
using quillo::MessagesDB;
using quillo::tools::HistoryWriter;
using quillo::tools::MessageRow;

namespace {

// Ann Lee is reachable by phone and e-mail; the address book knows nobody else.
const AddressBookContact annLee { .givenName = u"Ann"_s,
    .familyName = u"Lee"_s,
    .phoneNumbers = { u"06 12 34 56 78"_s },
    .emailAddresses = { u"ann@example.com"_s } };

// The contacts go into the book before load runs, so that the names are built from a filled book.
// The returned object is ready to be passed to listing.
std::shared_ptr<ContactNames> namesOf(QList<AddressBookContact> contacts)
{
    auto book = std::make_shared<MemoryAddressBook>();
    book->setContacts(std::move(contacts));
    auto names = std::make_shared<ContactNames>(book);
    names->load();
    return names;
}

// Gives an empty list when the store cannot be opened, so a test that expects conversations fails
// on its size check instead of dereferencing a null db.
QList<Conversation> listing(const ContactNames& names)
{
    const MessagesDB::Opened opened = MessagesDB::open();
    return opened.db ? opened.db->conversations(names).conversations : QList<Conversation>();
}

// Most tests need one known person. Handles that are not Ann's phone number or e-mail address
// therefore stay without a contact name.
QList<Conversation> listing()
{
    return listing(*namesOf({ annLee }));
}

// Adds one message for each date, in the order given, all from the same handle. The dates are raw
// stored values, so the caller chooses between seconds and nanoseconds.
void addMessages(HistoryWriter& history, qint64 chat, qint64 handle, QList<qint64> dates)
{
    for (const qint64 date : dates) {
        history.addMessage({ .chat = chat, .handle = handle, .date = date, .text = u"hello"_s });
    }
}

}  // namespace

// Qt Test finds the tests through the private slots. It calls initTestCase once, then init before
// each test and before each data row. A slot ending in _data is not a test itself but fills the
// table for the slot whose name it extends, so the two must be renamed together.
class TestListing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void mergesChatsOfOnePerson();
    void sameHandleOverTwoServicesMerges();
    void unknownHandleIsTheTitle();
    void unnamedGroupListsItsMembers_data();
    void unnamedGroupListsItsMembers();
    void namedGroupsMergeByName();
    void namedChatWithOnePersonIsKeyedByThePerson();
    void chatWithoutParticipantsIsAQuestionMark();
    void namesSortByCodePoints();
    void canonicallyEquivalentNamesMerge();
    void reactionsAndSystemItemsAreNotCounted();
    void secondsAndNanosecondsAreRead();
    void newestFirst();
    void logOnlyRowsAreListed();
    void emptyStoreListsNothing();
    void missingParticipantsTableMergesEverything();
    void missingMessageTableListsNothing();
    void equalityIsCanonical();
};

// Group titles are joined with a word from the locale, such as "and", so a fixed locale keeps them
// the same on every machine.
void TestListing::initTestCase()
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    QVERIFY(U_SUCCESS(status));
}

// Deletes the home directory of the process with all its contents and makes it again, so no
// history carries over from one test or data row to the next. The run must have a HOME of its own,
// since nothing in that directory survives.
void TestListing::init()
{
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(QDir::homePath()));
}

void TestListing::mergesChatsOfOnePerson()
{
    HistoryWriter history(QDir::homePath());
    const qint64 phone = history.addHandle(u"+33612345678"_s);
    const qint64 mail = history.addHandle(u"Ann@Example.com"_s);
    const qint64 byPhone = history.addChat({ phone });
    const qint64 byMail = history.addChat({ mail });
    addMessages(history, byPhone, phone, { 600000000, 600000100 });
    addMessages(history, byMail, mail, { 500000000, 500000100, 500000200 });
    history.finish();

    const QList<Conversation> conversations = listing();
    QCOMPARE(conversations.size(), 1);
    const Conversation& ann = conversations.first();
    QCOMPARE(ann.title, u"Ann Lee"_s);
    QCOMPARE(ann.id, u"p:Ann Lee"_s);
    QCOMPARE(ann.chatIds, (QList<qint64> { byPhone, byMail }));
    // The merged values span both chats: 2 messages by phone plus 3 by mail make 5, and the later
    // of 600000100 and 500000200 is the last date.
    QCOMPARE(ann.count, 5);
    QCOMPARE(ann.last, 600000100.0);
    QVERIFY(!ann.isGroup);
}

// The same number is stored as two handle rows with different ids. It belongs to no contact, so
// the merge rests on the handle's text and not on its id or service.
void TestListing::sameHandleOverTwoServicesMerges()
{
    HistoryWriter history(QDir::homePath());
    const qint64 iMessage = history.addHandle(u"+15551234567"_s, u"iMessage"_s);
    const qint64 sms = history.addHandle(u"+15551234567"_s, u"SMS"_s);
    addMessages(history, history.addChat({ iMessage }), iMessage, { 1 });
    addMessages(history, history.addChat({ sms }, {}, u"SMS"_s), sms, { 2 });
    history.finish();

    const QList<Conversation> conversations = listing();
    QCOMPARE(conversations.size(), 1);
    QCOMPARE(conversations.first().title, u"+15551234567"_s);
    QCOMPARE(conversations.first().chatIds.size(), 2);
}

// Without a contact the handle is shown as stored, capitals included.
void TestListing::unknownHandleIsTheTitle()
{
    HistoryWriter history(QDir::homePath());
    const qint64 stranger = history.addHandle(u"Stranger@Example.org"_s);
    addMessages(history, history.addChat({ stranger }), stranger, { 1 });
    history.finish();

    QCOMPARE(listing().first().title, u"Stranger@Example.org"_s);
}

// The locale decides only the joining word. The id is the same in both rows, because it is checked
// against one fixed string in the test.
void TestListing::unnamedGroupListsItsMembers_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("title");

    QTest::newRow("English") << u"en_US"_s << u"Ann Lee and Bob"_s;
    QTest::newRow("French") << u"fr_FR"_s << u"Ann Lee et Bob"_s;
}

// Bob is added first and listed first in the chat, yet Ann Lee leads in both title and id, so the
// order comes from sorting the names and not from the store.
void TestListing::unnamedGroupListsItsMembers()
{
    QFETCH(QString, locale);
    QFETCH(QString, title);

    HistoryWriter history(QDir::homePath());
    const qint64 bob = history.addHandle(u"bob@example.com"_s);
    const qint64 ann = history.addHandle(u"ann@example.com"_s);
    addMessages(history, history.addChat({ bob, ann }), bob, { 1 });
    history.finish();

    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(locale.toUtf8().constData()), status);
    const QList<Conversation> conversations
        = listing(*namesOf({ annLee, { .givenName = u"Bob"_s, .emailAddresses = { u"bob@example.com"_s } } }));
    // The default goes back to US English before the first check, because a failing QCOMPARE
    // leaves the function at once and would otherwise let French reach the later tests.
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    QCOMPARE(conversations.size(), 1);
    QCOMPARE(conversations.first().title, title);
    QCOMPARE(conversations.first().id, u"p:Ann Lee|Bob"_s);
    QVERIFY(conversations.first().isGroup);
}

// The two chats share only handle b, so the members differ and the name alone makes the key
// "g:Family".
void TestListing::namedGroupsMergeByName()
{
    HistoryWriter history(QDir::homePath());
    const qint64 a = history.addHandle(u"+15550000001"_s);
    const qint64 b = history.addHandle(u"+15550000002"_s);
    const qint64 c = history.addHandle(u"+15550000003"_s);
    const qint64 first = history.addChat({ a, b }, u"Family"_s);
    const qint64 second = history.addChat({ b, c }, u"Family"_s);
    addMessages(history, first, a, { 1, 2 });
    addMessages(history, second, c, { 3 });
    history.finish();

    const QList<Conversation> conversations = listing();
    QCOMPARE(conversations.size(), 1);
    QCOMPARE(conversations.first().id, u"g:Family"_s);
    QCOMPARE(conversations.first().title, u"Family"_s);
    // The second chat holds the newest message, 3, but still comes after the first, so the ids are
    // not ordered by latest message.
    QCOMPARE(conversations.first().chatIds, (QList<qint64> { first, second }));
    QCOMPARE(conversations.first().count, 3);
    QVERIFY(conversations.first().isGroup);
}

// A name makes a group key only when a chat has several people. With one participant the key stays
// "p:Ann Lee", so the named chat joins the unnamed one by mail. The title is still "Work",
// although the newest message is in the unnamed chat.
void TestListing::namedChatWithOnePersonIsKeyedByThePerson()
{
    HistoryWriter history(QDir::homePath());
    const qint64 phone = history.addHandle(u"+33612345678"_s);
    const qint64 mail = history.addHandle(u"ann@example.com"_s);
    addMessages(history, history.addChat({ phone }, u"Work"_s), phone, { 1 });
    addMessages(history, history.addChat({ mail }), mail, { 2 });
    history.finish();

    const QList<Conversation> conversations = listing();
    QCOMPARE(conversations.size(), 1);
    QCOMPARE(conversations.first().title, u"Work"_s);
    QCOMPARE(conversations.first().id, u"p:Ann Lee"_s);
    QVERIFY(!conversations.first().isGroup);
}

// With no participants the key is "p:" followed by nothing, so all such chats fall together. The
// name "Named" changes neither key nor title, and the count of 2 shows that both chats were taken
// in. Handle 0 stands for a message without a sender row.
void TestListing::chatWithoutParticipantsIsAQuestionMark()
{
    HistoryWriter history(QDir::homePath());
    addMessages(history, history.addChat({}), 0, { 1 });
    addMessages(history, history.addChat({}, u"Named"_s), 0, { 2 });
    history.finish();

    const QList<Conversation> conversations = listing();
    QCOMPARE(conversations.size(), 1);
    QCOMPARE(conversations.first().id, u"p:"_s);
    QCOMPARE(conversations.first().title, u"?"_s);
    QCOMPARE(conversations.first().count, 2);
}

// Capitals come before small letters, so Zoe precedes ann. The last two names tell code points
// from UTF-16 units: the emoji is U+1F600 and follows U+FF5E, but its first surrogate, D83D, is
// smaller than FF5E, so a plain QString comparison would swap them.
void TestListing::namesSortByCodePoints()
{
    HistoryWriter history(QDir::homePath());
    const qint64 lower = history.addHandle(u"ann"_s);
    const qint64 upper = history.addHandle(u"Zoe"_s);
    const qint64 astral = history.addHandle(u"😀"_s);
    const qint64 fullwidth = history.addHandle(u"\uFF5E"_s);
    addMessages(history, history.addChat({ lower, astral, upper, fullwidth }), lower, { 1 });
    history.finish();

    QCOMPARE(listing().first().id, u"p:Zoe|ann|\uFF5E|😀"_s);
}

// The same visible name is written once with U+00E9 and once as e followed by the combining accent
// U+0301. The strings differ unit by unit, so grouping has to compare them by canonical
// equivalence. The title keeps the spelling of the first chat.
void TestListing::canonicallyEquivalentNamesMerge()
{
    HistoryWriter history(QDir::homePath());
    const qint64 a = history.addHandle(u"+15550000001"_s);
    const qint64 b = history.addHandle(u"+15550000002"_s);
    addMessages(history, history.addChat({ a, b }, u"Caf\u00E9"_s), a, { 1 });
    addMessages(history, history.addChat({ a, b }, u"Cafe\u0301"_s), b, { 2 });
    history.finish();

    const QList<Conversation> conversations = listing();
    QCOMPARE(conversations.size(), 1);
    QCOMPARE(conversations.first().title, u"Caf\u00E9"_s);
    QCOMPARE(conversations.first().count, 2);
}

// Ann's chat has one ordinary message at 1, then a reaction at 9 and a system item at 10. Count
// and last date both stay at 1, so the skipped rows do not move a conversation up the list either.
// Bob's chat holds nothing but such rows and is not listed at all.
void TestListing::reactionsAndSystemItemsAreNotCounted()
{
    HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    const qint64 bob = history.addHandle(u"+15550000002"_s);
    const qint64 withAnn = history.addChat({ ann });
    const qint64 withBob = history.addChat({ bob });
    addMessages(history, withAnn, ann, { 1 });
    history.addMessage(
        { .chat = withAnn, .handle = ann, .date = 9, .text = u"Loved “hello”"_s, .associatedMessageType = 2000 });
    history.addMessage({ .chat = withAnn, .date = 10, .itemType = 1 });
    history.addMessage({ .chat = withBob, .handle = bob, .date = 11, .associatedMessageType = 2001 });
    history.addMessage({ .chat = withBob, .date = 12, .itemType = 2 });
    history.finish();

    const QList<Conversation> conversations = listing();
    QCOMPARE(conversations.size(), 1);
    QCOMPARE(conversations.first().title, u"Ann Lee"_s);
    QCOMPARE(conversations.first().count, 1);
    QCOMPARE(conversations.first().last, 1.0);
}

// A raw date up to 10^12 is taken as seconds and a larger one as nanoseconds. The value one higher
// thus becomes 1000.000000001 seconds and sorts second, which shows that the order uses converted
// dates, not raw ones.
void TestListing::secondsAndNanosecondsAreRead()
{
    HistoryWriter history(QDir::homePath());
    const qint64 a = history.addHandle(u"a@example.com"_s);
    const qint64 b = history.addHandle(u"b@example.com"_s);
    addMessages(history, history.addChat({ a }), a, { 1000000000000 });
    addMessages(history, history.addChat({ b }), b, { 1000000000001 });
    history.finish();

    const QList<Conversation> conversations = listing();
    QCOMPARE(conversations.size(), 2);
    QCOMPARE(conversations[0].title, u"a@example.com"_s);
    QCOMPARE(conversations[0].last, 1e12);
    QCOMPARE(conversations[1].last, 1000.000000001);
}

void TestListing::newestFirst()
{
    HistoryWriter history(QDir::homePath());
    // Neither rising nor falling, so the expected order cannot come about from the order of
    // insertion.
    const QList<qint64> latest = { 300, 100, 500, 200, 400 };
    for (qsizetype i = 0; i < latest.size(); ++i) {
        const qint64 handle = history.addHandle(u"person%1@example.com"_s.arg(i));
        addMessages(history, history.addChat({ handle }), handle, { latest[i] - 50, latest[i] });
    }
    history.finish();

    QList<double> order;
    for (const Conversation& conversation : listing()) {
        order.append(conversation.last);
    }
    QCOMPARE(order, (QList<double> { 500, 400, 300, 200, 100 }));
}

// After startWalTail come a whole new chat and one more message in Ann's chat. A reader that
// ignored the write-ahead log would see only Ann, with a count of 1 and a last date of 100.
void TestListing::logOnlyRowsAreListed()
{
    HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    const qint64 chat = history.addChat({ ann });
    addMessages(history, chat, ann, { 100 });
    history.startWalTail();
    const qint64 bob = history.addHandle(u"bob@example.com"_s);
    addMessages(history, history.addChat({ bob }), bob, { 300 });
    addMessages(history, chat, ann, { 200 });
    history.finish();

    const QList<Conversation> conversations = listing();
    QCOMPARE(conversations.size(), 2);
    QCOMPARE(conversations[0].title, u"bob@example.com"_s);
    QCOMPARE(conversations[1].count, 2);
    QCOMPARE(conversations[1].last, 200.0);
}

void TestListing::emptyStoreListsNothing()
{
    HistoryWriter(QDir::homePath()).finish();
    // The listing helper also returns an empty list when the store does not open, so access is
    // checked separately first.
    QVERIFY(MessagesDB::hasAccess());
    QVERIFY(listing().isEmpty());
}

// Once the join table is gone, every chat looks as if it had no participants. Both get the key
// "p:", and "Friends" loses its name and its group flag, as in the test of chats without
// participants.
void TestListing::missingParticipantsTableMergesEverything()
{
    HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    const qint64 bob = history.addHandle(u"bob@example.com"_s);
    addMessages(history, history.addChat({ ann }), ann, { 1 });
    addMessages(history, history.addChat({ ann, bob }, u"Friends"_s), bob, { 2 });
    history.finish();
    // The table is dropped only after finish, when the writer has no more rows to add to it.
    QVERIFY(quillo::testing::execute(MessagesDB::path(), u"DROP TABLE chat_handle_join"_s));

    const QList<Conversation> conversations = listing();
    QCOMPARE(conversations.size(), 1);
    QCOMPARE(conversations.first().id, u"p:"_s);
    QCOMPARE(conversations.first().title, u"?"_s);
    QCOMPARE(conversations.first().count, 2);
    QVERIFY(!conversations.first().isGroup);
}

// A store without its message table gives an empty list rather than an error that reaches the
// caller.
void TestListing::missingMessageTableListsNothing()
{
    HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    addMessages(history, history.addChat({ ann }), ann, { 1 });
    history.finish();
    QVERIFY(quillo::testing::execute(MessagesDB::path(), u"DROP TABLE message"_s));

    QVERIFY(listing().isEmpty());
}

// Equal objects must have equal hashes, or a hash container would miss one spelling when looking
// for the other. Equality is canonical for id and title but exact for the order of chat ids and
// for the last date.
void TestListing::equalityIsCanonical()
{
    const Conversation composed { u"g:Caf\u00E9"_s, { 1, 2 }, u"Caf\u00E9"_s, true, 3, 4.5 };
    Conversation decomposed { u"g:Cafe\u0301"_s, { 1, 2 }, u"Cafe\u0301"_s, true, 3, 4.5 };
    QCOMPARE(composed, decomposed);
    QCOMPARE(qHash(composed), qHash(decomposed));

    decomposed.chatIds = { 2, 1 };
    QVERIFY(!(composed == decomposed));
    // Each change is undone before the next one, so that a single field differs in each
    // comparison.
    decomposed.chatIds = { 1, 2 };
    decomposed.last = 4.25;
    QVERIFY(!(composed == decomposed));
    decomposed.last = 4.5;
    decomposed.title = u"Cafe"_s;
    QVERIFY(!(composed == decomposed));
}

QTEST_GUILESS_MAIN(TestListing)
#include "TestListing.moc"
