/*
 * Checks that an AsideReader, opened from a message store, agrees with that store. One test
 * compares its merged chats with the store's listing on a small history written by hand; the other
 * exports a transcript through it while the store lists conversations on a second thread, then
 * compares it with the store's own export. Both write a history under the home directory first,
 * finish it, and then open it through MessagesDB::open().
 */
#include "messages/ContactNames.h"
#include "messages/Messages.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tools/HistoryWriter.h"
#include "tools/SampleHistory.h"

#include <QDir>
#include <QTest>

#include <unicode/locid.h>

#include <algorithm>
#include <future>
#include <memory>

using namespace Qt::StringLiterals;
using quillo::AsideReader;
using quillo::ContactNames;
using quillo::Conversation;
using quillo::Listing;
using quillo::MemoryAddressBook;
using quillo::MessagesDB;
using quillo::Period;
using quillo::Transcript;
using quillo::tools::HistoryWriter;

namespace {

// Builds the single contact that both tests use. The number is in national form while the history
// has "+33612345678", so finding "Ann Lee" also requires the two forms to match. Names are loaded
// before they are returned.
std::shared_ptr<ContactNames> annLee()
{
    auto book = std::make_shared<MemoryAddressBook>();
    book->setContacts({ { .givenName = u"Ann"_s,
        .familyName = u"Lee"_s,
        .phoneNumbers = { u"06 12 34 56 78"_s },
        .emailAddresses = { u"ann@example.com"_s } } });
    auto names = std::make_shared<ContactNames>(book);
    names->load();
    return names;
}

// Returns a copy, or a default Conversation when the id is absent, so the caller's comparisons
// fail instead of the end iterator being read.
Conversation withId(const QList<Conversation>& conversations, const QString& id)
{
    const auto found
        = std::find_if(conversations.begin(), conversations.end(), [&id](const Conversation& c) { return c.id == id; });
    return found != conversations.end() ? *found : Conversation();
}

}  // namespace

// Lets a Period be stored in a column of the test's data table, from which QFETCH reads it.
Q_DECLARE_METATYPE(quillo::Period)

class TestAsideReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void chatsAreMergedAsListedWhateverTheirMessages();
    void readsTheStoresTranscriptBesideAListing_data();
    void readsTheStoresTranscriptBesideAListing();
};

// Fixes the time zone and ICU's default locale ahead of the tests, so that dates do not follow the
// machine's settings.
void TestAsideReader::initTestCase()
{
    qputenv("TZ", "UTC");
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    QVERIFY(U_SUCCESS(status));
}

// Runs before each test and each data row. It deletes the whole home directory, so the program
// must be started with HOME set to a scratch directory. Without it, a history left by one row
// would be there for the next.
void TestAsideReader::init()
{
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(QDir::homePath()));
}

// Ann's chat by e-mail holds a reaction alone and the group's nothing at all: the listing leaves
// both out, the chats keep them, merged by the same keys under the same titles.
void TestAsideReader::chatsAreMergedAsListedWhateverTheirMessages()
{
    HistoryWriter history(QDir::homePath());
    const qint64 phone = history.addHandle(u"+33612345678"_s);
    const qint64 mail = history.addHandle(u"ann@example.com"_s);
    const qint64 bob = history.addHandle(u"bob@example.com"_s);
    const qint64 byMail = history.addChat({ mail });
    const qint64 group = history.addChat({ phone, bob }, u"Family"_s);
    const qint64 byPhone = history.addChat({ phone });
    history.addMessage({ .chat = byPhone, .handle = phone, .date = 600000000, .text = u"hello"_s });
    history.addMessage({ .chat = byMail,
        .handle = mail,
        .date = 600000100,
        .text = u"Loved \u201chello\u201d"_s,
        .associatedMessageType = 2000,
        .associatedMessageGuid = u"p:0/ABC"_s });
    // The history is finished before it is opened below.
    history.finish();

    const std::shared_ptr<ContactNames> names = annLee();
    const MessagesDB::Opened opened = MessagesDB::open();
    QVERIFY(opened.db);
    const std::unique_ptr<AsideReader> aside = opened.db->openAside();
    QVERIFY(aside);
    const QList<Conversation> chats = aside->chats(*names);
    // Three chats give two conversations: the one by e-mail and the one by phone belong to the
    // same contact and share the key "p:Ann Lee".
    QCOMPARE(chats.size(), 2);
    QCOMPARE(chats[0].id, u"p:Ann Lee"_s);
    QCOMPARE(chats[0].title, u"Ann Lee"_s);
    QCOMPARE(chats[0].chatIds, (QList<qint64> { byMail, byPhone }));
    QVERIFY(!chats[0].isGroup);
    QCOMPARE(chats[1].id, u"g:Family"_s);
    QCOMPARE(chats[1].chatIds, QList<qint64> { group });
    QVERIFY(chats[1].isGroup);

    // The store's listing has the same key and title for Ann, but holds just the chat by phone,
    // whose message is not a reaction.
    const QList<Conversation> listed = opened.db->conversations(*names).conversations;
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0].id, chats[0].id);
    QCOMPARE(listed[0].title, chats[0].title);
    QCOMPARE(listed[0].chatIds, QList<qint64> { byPhone });
}

void TestAsideReader::readsTheStoresTranscriptBesideAListing_data()
{
    QTest::addColumn<Period>("period");

    QTest::newRow("whole") << Period {};
    QTest::newRow("a year") << Period { QDate(2022, 7, 1), QDate(2023, 6, 30) };
}

// The sample's busiest conversation, found among the chats and read aside while the store lists
// the conversations, is the store's own transcript of it, byte for byte.
void TestAsideReader::readsTheStoresTranscriptBesideAListing()
{
    QFETCH(Period, period);

    quillo::tools::writeSampleHistory(QDir::homePath(), 1, 20000);
    const std::shared_ptr<ContactNames> names = annLee();
    const MessagesDB::Opened opened = MessagesDB::open();
    QVERIFY(opened.db);
    const std::shared_ptr<MessagesDB> store = opened.db;
    const QList<Conversation> listed = store->conversations(*names).conversations;
    QVERIFY(!listed.isEmpty());
    // max_element() returns the end iterator for an empty list, so the check above must come
    // before this dereference.
    const Conversation busiest = *std::max_element(
        listed.begin(), listed.end(), [](const Conversation& a, const Conversation& b) { return a.count < b.count; });

    const std::unique_ptr<AsideReader> aside = store->openAside();
    QVERIFY(aside);
    // As a command finds it before the listing: no count, so no size to make ready for.
    const Conversation foreseen = withId(aside->chats(*names), busiest.id);
    // Both exports must start from the same chats and title, otherwise the texts compared at the
    // end could differ for that reason alone.
    QCOMPARE(foreseen.chatIds, busiest.chatIds);
    QCOMPARE(foreseen.title, busiest.title);
    // The async policy forces a separate thread; the default one could put the listing off until
    // get(), and the two reads would not overlap. The lambda borrows the store and the names,
    // which are declared earlier and so outlive the future; its destructor waits for the listing
    // if a check returns early.
    std::future<Listing> listing
        = std::async(std::launch::async, [&store, &names] { return store->conversations(*names); });
    const Transcript early = aside->exportTranscript(foreseen, *names, u"Jean"_s, period);
    // Waits for the listing and compares it with the one made before, so the reading beside it
    // must not have changed its result.
    QCOMPARE(listing.get().conversations, listed);
    const Transcript stored = store->exportTranscript(busiest, *names, u"Jean"_s, period);
    // Guards against a comparison of two nearly empty transcripts, in particular for the row
    // limited to a year.
    QVERIFY(stored.count > 100);
    QVERIFY(early.complete);
    QCOMPARE(early.count, stored.count);
    QVERIFY(early.text == stored.text);
}

QTEST_GUILESS_MAIN(TestAsideReader)
#include "TestAsideReader.moc"
