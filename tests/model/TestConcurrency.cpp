#include "messages/ContactNames.h"
#include "model/Background.h"
#include "model/Model.h"
#include "model/SenderName.h"
#include "model/TranscriptFile.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/SnapshotFolders.h"
#include "tools/SampleHistory.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using quillo::AddressBook;
using quillo::AddressBookContact;
using quillo::ContactNames;
using quillo::ContactsAuthorization;
using quillo::Conversation;
using quillo::MemoryAddressBook;
using quillo::MessagesDB;
using quillo::Model;
using quillo::testing::snapshotFolders;
using Case = quillo::Model::Stage::Case;

namespace {

constexpr int timeout = 120000;
constexpr auto holdLimit = 120s;  // far beyond any run, so a lost operation shows instead of hanging
constexpr int loaderModels = 14;  // two loads each, half of them started before the address book changes
constexpr int saverModels = 16;  // one save each, every other one also asks for contacts and reloads
constexpr int operations = loaderModels * 2 + saverModels + saverModels / 2;

const QString fullName = u"Jean Dupont"_s;

// The sample history's people that the address book knows from the start. Later it learns Jordan,
// who is in unnamed chats; as the one newcomer he gives each title one form before the change and
// one after.
QList<AddressBookContact> firstContacts()
{
    return {
        { .givenName = u"Alex"_s, .familyName = u"Martin"_s, .phoneNumbers = { u"06 12 34 56 78"_s } },
        { .givenName = u"Sam"_s,
            .familyName = u"Rivera"_s,
            .phoneNumbers = { u"+1 415-555-0134"_s },
            .emailAddresses = { u"sam.rivera@icloud.com"_s } },
        { .givenName = u"Priya"_s, .familyName = u"Shah"_s, .phoneNumbers = { u"07700 900123"_s } },
    };
}

QList<AddressBookContact> laterContacts()
{
    QList<AddressBookContact> contacts = firstContacts();
    contacts.append(
        { .givenName = u"Jordan"_s, .familyName = u"Lee"_s, .emailAddresses = { u"jordan.lee@gmail.com"_s } });
    return contacts;
}

// Holds every operation that arrives until all the expected ones have, so that they are all under
// way at once; before it is armed it holds nothing.
class Gate
{
public:
    void arm(int expected)
    {
        const std::lock_guard guard(m_lock);
        m_expected = expected;
    }

    void arrive()
    {
        std::unique_lock lock(m_lock);
        if (m_expected == 0) {
            return;
        }
        ++m_arrived;
        m_opened.notify_all();
        m_opened.wait_for(lock, holdLimit, [this] { return m_arrived >= m_expected; });
    }

    int arrived() const
    {
        const std::lock_guard guard(m_lock);
        return m_arrived;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_opened;
    int m_expected = 0;
    int m_arrived = 0;
};

// A load arrives at the gate in the middle of its address-book read, after the first contact, so
// that the rest of its refresh overlaps the other tasks' name lookups.
class GatedAddressBook : public AddressBook
{
public:
    GatedAddressBook(std::shared_ptr<MemoryAddressBook> book, Gate& gate)
        : m_book(std::move(book))
        , m_gate(gate)
    {
    }

    ContactsAuthorization status() const override { return m_book->status(); }

    void readContacts(const std::function<void(const AddressBookContact&)>& each) const override
    {
        bool first = true;
        m_book->readContacts([&](const AddressBookContact& contact) {
            each(contact);
            if (std::exchange(first, false)) {
                m_gate.arrive();
            }
        });
    }

    void requestAccess(std::function<void(bool granted)> answer) const override
    {
        m_book->requestAccess(std::move(answer));
    }

private:
    const std::shared_ptr<MemoryAddressBook> m_book;
    Gate& m_gate;
};

// A save arrives at the gate when it asks for the Downloads folder, after its export.
class GatedUserSession : public quillo::FakeUserSession
{
public:
    explicit GatedUserSession(Gate& gate)
        : m_gate(gate)
    {
    }

    QString downloadsFolder() const override
    {
        m_gate.arrive();
        return FakeUserSession::downloadsFolder();
    }

private:
    Gate& m_gate;
};

// What one listing or one transcript is with the first and with the later address book; a
// conversation is known by its chats, which the change of names does not regroup here.
struct Reference
{
    QMap<QList<qint64>, QString> firstTitles;
    QMap<QList<qint64>, QString> laterTitles;
    QMap<QList<qint64>, quillo::Transcript> transcripts;  // those the change of names leaves alone
};

QMap<QList<qint64>, QString> titlesByChats(const QList<Conversation>& conversations)
{
    QMap<QList<qint64>, QString> titles;
    for (const Conversation& conversation : conversations) {
        titles.insert(conversation.chatIds, conversation.title);
    }
    return titles;
}

Reference referenceOf(const MessagesDB& db)
{
    auto firstBook = std::make_shared<MemoryAddressBook>();
    firstBook->setContacts(firstContacts());
    auto laterBook = std::make_shared<MemoryAddressBook>();
    laterBook->setContacts(laterContacts());
    ContactNames first(firstBook);
    ContactNames later(laterBook);
    first.load();
    later.load();
    Reference reference { titlesByChats(db.conversations(first).conversations),
        titlesByChats(db.conversations(later).conversations), {} };
    const QString me = quillo::senderName(fullName);
    for (const Conversation& conversation : db.conversations(first).conversations) {
        const quillo::Transcript transcript = db.exportTranscript(conversation, first, me);
        if (transcript.text == db.exportTranscript(conversation, later, me).text) {
            reference.transcripts.insert(conversation.chatIds, transcript);
        }
    }
    return reference;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString downloads()
{
    return QDir::home().filePath(u"Downloads"_s);
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

// Loads of many models, saves and contact answers all under way at once, on one generated history
// and an address book that learns a name in the middle.
class TestConcurrency : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void overlappingLoadsSavesAndRefreshes();

private:
    std::shared_ptr<Model> makeModel(const QString& downloads);
    void prepareSavers();
    void startAll();
    void checkLoaders() const;
    void checkSavers() const;
    void checkTitles(const Model& model, bool afterTheChange) const;

    Gate m_gate;
    std::shared_ptr<MemoryAddressBook> m_book;
    std::shared_ptr<GatedAddressBook> m_gatedBook;
    Reference m_reference;
    std::vector<std::shared_ptr<Model>> m_loaders;
    std::vector<std::shared_ptr<Model>> m_savers;
    QList<Conversation> m_saved;  // what each saver saves
};

void TestConcurrency::initTestCase()
{
    qputenv("TZ", "UTC");
    qputenv("LANGUAGE", "en");
    quillo::tools::writeSampleHistory(QDir::homePath(), 11, 1500);
    const MessagesDB::Opened opened = MessagesDB::open();
    QVERIFY(opened.db);
    m_reference = referenceOf(*opened.db);
    QCOMPARE(m_reference.laterTitles.keys(), m_reference.firstTitles.keys());
    QVERIFY(m_reference.laterTitles != m_reference.firstTitles);
    QVERIFY(m_reference.transcripts.size() >= 4);
    m_book = std::make_shared<MemoryAddressBook>();
    m_book->setContacts(firstContacts());
    m_gatedBook = std::make_shared<GatedAddressBook>(m_book, m_gate);
}

std::shared_ptr<Model> TestConcurrency::makeModel(const QString& downloads)
{
    auto user = std::make_shared<GatedUserSession>(m_gate);
    user->name = fullName;
    user->home = QDir::homePath();
    user->downloads = downloads;
    return Model::create(m_gatedBook, std::move(user));
}

// The savers load before the gate is armed, all into one Downloads folder, and select a
// conversation whose transcript the change of names leaves alone; several save the same one.
void TestConcurrency::prepareSavers()
{
    const QList<QList<qint64>> stable = m_reference.transcripts.keys();
    QVERIFY(stable.size() < saverModels);
    QVERIFY(QDir().mkpath(downloads()));
    for (int i = 0; i < saverModels; ++i) {
        m_savers.push_back(makeModel(downloads()));
        m_savers.back()->start();
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::all_of(m_savers.begin(), m_savers.end(), [](auto& m) { return m->stage().is == Case::list; });
        },
        timeout));
    for (int i = 0; i < saverModels; ++i) {
        const QList<qint64> chats = stable[i % stable.size()];
        const QList<Conversation> listed = m_savers[size_t(i)]->conversations();
        const auto found = std::find_if(listed.begin(), listed.end(), [&](auto& c) { return c.chatIds == chats; });
        QVERIFY(found != listed.end());
        m_savers[size_t(i)]->setSelected(*found);
        m_saved.append(*found);
    }
}

// Starts every operation from the main thread, before any of them can end: ends are posted to the
// main thread, which only runs them once it waits. The address book changes halfway.
void TestConcurrency::startAll()
{
    m_gate.arm(operations);
    for (int i = 0; i < loaderModels; ++i) {
        if (i == loaderModels / 2) {
            m_book->setContacts(laterContacts());
        }
        m_loaders.push_back(makeModel(QString()));
        m_loaders.back()->start();
        m_loaders.back()->load();
    }
    for (int i = 0; i < saverModels; ++i) {
        m_savers[size_t(i)]->save();
        if (i % 2 == 1) {
            m_savers[size_t(i)]->askContacts();
        }
    }
}

void TestConcurrency::overlappingLoadsSavesAndRefreshes()
{
    prepareSavers();
    if (QTest::currentTestFailed()) {
        return;
    }
    startAll();
    QVERIFY(QTest::qWaitFor([&] { return m_gate.arrived() >= operations; }, timeout));
    qInfo("%d operations were under way at once", m_gate.arrived());
    // Nothing is held any more; every task runs to its end and posts its result, which this runs.
    quillo::finishBackgroundWork();
    QCOMPARE(m_gate.arrived(), operations);
    checkLoaders();
    checkSavers();

    m_loaders.clear();
    m_savers.clear();
    quillo::finishBackgroundWork();
    QVERIFY2(snapshotFolders().isEmpty(), "a snapshot was left behind");
}

// A listing whose index was refreshed before the address book changed may name the newcomer or
// not, each title on its own; one refreshed only after the change names him everywhere.
void TestConcurrency::checkTitles(const Model& model, bool afterTheChange) const
{
    QVERIFY(model.store());
    const QMap<QList<qint64>, QString> titles = titlesByChats(model.conversations());
    QCOMPARE(titles.keys(), m_reference.laterTitles.keys());
    for (auto it = titles.begin(); it != titles.end(); ++it) {
        const QString& later = m_reference.laterTitles[it.key()];
        const bool expected
            = it.value() == later || (!afterTheChange && it.value() == m_reference.firstTitles[it.key()]);
        QVERIFY2(expected, qPrintable(it.value()));
    }
}

void TestConcurrency::checkLoaders() const
{
    for (int i = 0; i < loaderModels; ++i) {
        QCOMPARE(m_loaders[size_t(i)]->stage().is, Case::list);
        checkTitles(*m_loaders[size_t(i)], i >= loaderModels / 2);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

// Every save wrote its whole transcript under a name of its own in the shared folder, numbered
// after the saves of the same title, and nothing else is there. A saver that also asked for
// contacts ends with whichever of its two tasks ended last.
void TestConcurrency::checkSavers() const
{
    QMap<QString, QList<QByteArray>> byBase;  // the transcripts saved under each base name
    for (int i = 0; i < saverModels; ++i) {
        byBase[quillo::transcriptFile::baseName(m_saved[i].title)].append(
            m_reference.transcripts[m_saved[i].chatIds].text);
    }
    QStringList expected;
    for (auto it = byBase.begin(); it != byBase.end(); ++it) {
        QList<QByteArray> written;
        for (qsizetype n = 1; n <= it.value().size(); ++n) {
            const QString ending = n == 1 ? u".txt"_s : u" (%1).txt"_s.arg(n);
            expected.append(u"Quillo - "_s + it.key() + ending);
            written.append(contents(downloads() + u'/' + expected.back()));
        }
        std::sort(written.begin(), written.end());
        QList<QByteArray> saved = it.value();
        std::sort(saved.begin(), saved.end());
        QCOMPARE(written, saved);
    }
    expected.sort();
    QStringList present = entries(downloads());
    present.sort();
    QCOMPARE(present, expected);
    for (int i = 0; i < saverModels; ++i) {
        const Model& model = *m_savers[size_t(i)];
        const quillo::Transcript& transcript = m_reference.transcripts[m_saved[i].chatIds];
        if (i % 2 == 1) {
            checkTitles(model, true);
        }
        if (model.stage().is != Case::list || i % 2 == 0) {
            QCOMPARE(model.stage().is, Case::done);
            QCOMPARE(contents(model.stage().url.toLocalFile()), transcript.text);
            QCOMPARE(model.stage().count, transcript.count);
        }
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

QTEST_GUILESS_MAIN(TestConcurrency)
#include "TestConcurrency.moc"
