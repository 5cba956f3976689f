// GLib declares struct members named `signals`, which Qt's keyword macro would rewrite wherever
// keywords are on, so the EDS headers come before any Qt header.
#include <libebook/libebook.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QTest>

#include "messages/ContactNames.h"
#include "messages/Messages.h"
#include "model/Background.h"
#include "model/Model.h"
#include "platform/SystemAddressBook.h"
#include "platform/eds/EdsAddressBook.h"
#include "platform/fake/FakeUserSession.h"
#include "tests/support/Titles.h"
#include "tools/HistoryWriter.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using quillo::AddressBookContact;
using quillo::ContactsAuthorization;
using quillo::Conversation;
using quillo::EdsAddressBook;
using quillo::Model;
using quillo::tools::HistoryWriter;
using Case = quillo::Model::Stage::Case;
using quillo::testing::titles;

namespace {

// The service starts on demand on the private bus, which takes a moment on a cold machine.
constexpr int loadTimeoutMs = 60000;

struct Card
{
    const char* row;
    const char* vcard;
    AddressBookContact expected;
};

// One contact for each way of naming someone, and two who share a number (the last two).
const QList<Card>& cards()
{
    static const QList<Card> all {
        { "given and family name",
            "BEGIN:VCARD\nVERSION:3.0\nN:Lee;Ann;;;\nTEL;TYPE=CELL:+33 6 12 34 56 78\nTEL;TYPE=HOME:06 12 34 56 78\n"
            "TEL:(06) 12-34-56-78\nEMAIL:Ann.Lee@Example.COM\nEND:VCARD",
            { .givenName = u"Ann"_s,
                .familyName = u"Lee"_s,
                .phoneNumbers = { u"+33 6 12 34 56 78"_s, u"06 12 34 56 78"_s, u"(06) 12-34-56-78"_s },
                .emailAddresses = { u"Ann.Lee@Example.COM"_s } } },
        { "family name only", "BEGIN:VCARD\nVERSION:3.0\nN:Martin;;;;\nTEL:+33 7 11 22 33 44\nEND:VCARD",
            { .familyName = u"Martin"_s, .phoneNumbers = { u"+33 7 11 22 33 44"_s } } },
        { "nickname only", "BEGIN:VCARD\nVERSION:3.0\nNICKNAME:Bibi\nTEL:+33 6 55 44 33 22\nEND:VCARD",
            { .nickname = u"Bibi"_s, .phoneNumbers = { u"+33 6 55 44 33 22"_s } } },
        { "organisation only",
            "BEGIN:VCARD\nVERSION:3.0\nORG:Acme Plumbing;Front desk\nEMAIL:desk@acme.example\nEND:VCARD",
            { .organization = u"Acme Plumbing"_s, .emailAddresses = { u"desk@acme.example"_s } } },
        { "no name", "BEGIN:VCARD\nVERSION:3.0\nTEL:+33 6 99 88 77 66\nEND:VCARD",
            { .phoneNumbers = { u"+33 6 99 88 77 66"_s } } },
        { "shared number, first", "BEGIN:VCARD\nVERSION:3.0\nN:Doe;Chris;;;\nTEL:+44 7700 900123\nEND:VCARD",
            { .givenName = u"Chris"_s, .familyName = u"Doe"_s, .phoneNumbers = { u"+44 7700 900123"_s } } },
        { "shared number, second", "BEGIN:VCARD\nVERSION:3.0\nN:Roe;Dana;;;\nTEL:07700 900123\nEND:VCARD",
            { .givenName = u"Dana"_s, .familyName = u"Roe"_s, .phoneNumbers = { u"07700 900123"_s } } },
    };
    return all;
}

// Every warning GLib logs in this process, from any thread, EDS's included.
std::mutex warningsLock;
QStringList warnings;

GLogWriterOutput recordWarnings(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer)
{
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) {
        gchar* text = g_log_writer_format_fields(level, fields, count, FALSE);
        const std::lock_guard guard(warningsLock);
        warnings.append(QString::fromUtf8(text));
        g_free(text);
    }
    return g_log_writer_default(level, fields, count, nullptr);
}

// Fills the built-in address book through libebook, as another application would; answers why
// it could not, or nothing.
QString addCards()
{
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    ESource* source = registry == nullptr ? nullptr : e_source_registry_ref_builtin_address_book(registry);
    EClient* client = source == nullptr ? nullptr : e_book_client_connect_sync(source, G_MAXUINT32, nullptr, &error);
    GSList* contacts = nullptr;
    for (const Card& card : cards()) {
        contacts = g_slist_append(contacts, e_contact_new_from_vcard(card.vcard));
    }
    if (client != nullptr) {
        e_book_client_add_contacts_sync(
            E_BOOK_CLIENT(client), contacts, E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr, &error);
    }
    const QString failure = error != nullptr ? QString::fromUtf8(error->message)
        : client == nullptr                  ? u"no built-in address book"_s
                                             : QString();
    g_clear_error(&error);
    g_slist_free_full(contacts, g_object_unref);
    g_clear_object(&client);
    g_clear_object(&source);
    g_clear_object(&registry);
    return failure;
}

// A contact of its own in an address book of its own, enabled or not.
struct OtherBook
{
    const char* uid;
    bool enabled;
    const char* vcard;
    AddressBookContact expected;
};

// Their ids sort before the built-in book's ("system-address-book"), yet it comes first.
const QList<OtherBook>& otherBooks()
{
    static const QList<OtherBook> all {
        { "quillo-b-second", true, "BEGIN:VCARD\nVERSION:3.0\nN:Second;Sol;;;\nTEL:+33 6 10 20 30 40\nEND:VCARD",
            { .givenName = u"Sol"_s, .familyName = u"Second"_s, .phoneNumbers = { u"+33 6 10 20 30 40"_s } } },
        { "quillo-a-first", true, "BEGIN:VCARD\nVERSION:3.0\nN:First;Fay;;;\nTEL:+33 6 11 21 31 41\nEND:VCARD",
            { .givenName = u"Fay"_s, .familyName = u"First"_s, .phoneNumbers = { u"+33 6 11 21 31 41"_s } } },
        { "quillo-c-disabled", false, "BEGIN:VCARD\nVERSION:3.0\nN:Abled;Dis;;;\nTEL:+33 6 50 60 70 80\nEND:VCARD",
            { .givenName = u"Dis"_s, .familyName = u"Abled"_s, .phoneNumbers = { u"+33 6 50 60 70 80"_s } } },
    };
    return all;
}

// Writes the key file of a book of the local backend, for the registry service to find when it
// starts: a registry that is told of a source added while it lives loses a few bytes to GIO.
bool writeSourceFile(const OtherBook& book)
{
    const QDir sources(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(u"evolution/sources"_s));
    QFile file(sources.filePath(QString::fromLatin1(book.uid) + u".source"_s));
    return sources.mkpath(u"."_s) && file.open(QIODevice::WriteOnly)
        && file.write("[Data Source]\nDisplayName=" + QByteArray(book.uid)
               + "\nEnabled=true\nParent=local-stub\n\n[Address Book]\nBackendName=local\n")
        > 0;
}

// Adds the book's card, then disables the book when it is to be disabled; answers why it could
// not, or nothing.
QString fillOtherBook(ESourceRegistry* registry, const OtherBook& book)
{
    GError* error = nullptr;
    ESource* source = e_source_registry_ref_source(registry, book.uid);
    EClient* client = source == nullptr ? nullptr : e_book_client_connect_sync(source, G_MAXUINT32, nullptr, &error);
    EContact* contact = e_contact_new_from_vcard(book.vcard);
    if (client != nullptr
        && e_book_client_add_contact_sync(
            E_BOOK_CLIENT(client), contact, E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr, &error)
        && !book.enabled) {
        e_source_set_enabled(source, FALSE);
        e_source_write_sync(source, nullptr, &error);
    }
    const QString failure = error != nullptr ? QString::fromUtf8(error->message)
        : source == nullptr                  ? u"no book %1"_s.arg(QString::fromLatin1(book.uid))
                                             : QString();
    g_clear_error(&error);
    g_object_unref(contact);
    g_clear_object(&client);
    g_clear_object(&source);
    return failure;
}

QString addOtherBooks()
{
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    if (registry == nullptr) {
        const QString failure = QString::fromUtf8(error->message);
        g_clear_error(&error);
        return failure;
    }
    QString failure;
    for (const OtherBook& book : otherBooks()) {
        failure = failure.isEmpty() ? fillOtherBook(registry, book) : failure;
    }
    g_object_unref(registry);
    return failure;
}

// The transcript's lines, each without the time stamp that opens it.
QStringList withoutStamps(const QString& transcript)
{
    QStringList lines = transcript.split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : lines) {
        if (line.startsWith(u'[')) {
            line.remove(0, line.indexOf(u"] "_s) + 2);
        }
    }
    return lines;
}

// Where a contact was delivered, known by its numbers and addresses, which the cards keep
// distinct; -1 when it was not.
qsizetype position(const QList<AddressBookContact>& delivered, const AddressBookContact& card)
{
    for (qsizetype i = 0; i < delivered.size(); ++i) {
        if (delivered[i].phoneNumbers == card.phoneNumbers && delivered[i].emailAddresses == card.emailAddresses) {
            return i;
        }
    }
    return -1;
}

// Ann Lee by phone (with a reply) and by e-mail, then one chat with each other card's handle and
// one with a stranger, in that order in time.
void writeHistory()
{
    HistoryWriter history(QDir::homePath());
    qint64 date = 700000000;
    const auto chatWith = [&](const QString& id, const QString& text) {
        const qint64 handle = history.addHandle(id);
        const qint64 chat = history.addChat({ handle });
        history.addMessage({ .chat = chat, .handle = handle, .date = date++, .text = text });
        return chat;
    };
    const qint64 annByPhone = chatWith(u"+33612345678"_s, u"hello"_s);
    history.addMessage({ .chat = annByPhone, .date = date++, .fromMe = true, .text = u"hi"_s });
    chatWith(u"ann.lee@example.com"_s, u"by mail"_s);
    for (const QString& id : { u"+33711223344"_s, u"+33655443322"_s, u"desk@acme.example"_s, u"+33699887766"_s,
             u"+15550001111"_s, u"+447700900123"_s }) {
        chatWith(id, u"ping"_s);
    }
}

QString displayName(const AddressBookContact& contact)
{
    return contact.givenName + u' ' + contact.familyName;
}

}  // namespace

Q_DECLARE_METATYPE(quillo::AddressBookContact)

// Reads the real service, started on demand by the private bus the test runs on.
class TestEds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void serviceIsAuthorized();
    void deliversEveryField_data();
    void deliversEveryField();
    void readsEveryEnabledBookInOrder();
    void timedOutReadDeliversNothing();
    void listsAndExportsWithNames();

private:
    QList<AddressBookContact> m_delivered;
};

void TestEds::initTestCase()
{
    g_log_set_writer_func(recordWarnings, nullptr, nullptr);
    for (const OtherBook& book : otherBooks()) {
        QVERIFY(writeSourceFile(book));
    }
    const QString failure = addCards();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString other = addOtherBooks();
    QVERIFY2(other.isEmpty(), qPrintable(other));
    EdsAddressBook().readContacts([this](const AddressBookContact& contact) { m_delivered.append(contact); });
    QCOMPARE(m_delivered.size(), cards().size() + 2);
}

void TestEds::cleanup()
{
    quillo::finishBackgroundWork();
    QStringList logged;
    {
        const std::lock_guard guard(warningsLock);
        logged.swap(warnings);
    }
    QVERIFY2(logged.isEmpty(), qPrintable(logged.join(u'\n')));
}

void TestEds::serviceIsAuthorized()
{
    const EdsAddressBook book;
    QCOMPARE(book.status(), ContactsAuthorization::authorized);
    auto granted = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = granted->get_future();
    book.requestAccess([granted](bool access) { granted->set_value(access); });
    QCOMPARE(answer.wait_for(20s), std::future_status::ready);
    QVERIFY(answer.get());
}

void TestEds::deliversEveryField_data()
{
    QTest::addColumn<AddressBookContact>("expected");
    for (const Card& card : cards()) {
        QTest::newRow(card.row) << card.expected;
    }
}

// EDS chooses the order in which it delivers the contacts.
void TestEds::deliversEveryField()
{
    QFETCH(AddressBookContact, expected);
    const qsizetype at = position(m_delivered, expected);
    QVERIFY2(at >= 0, "delivered with its numbers and addresses in vCard order");
    const AddressBookContact& found = m_delivered[at];
    QCOMPARE(found.givenName, expected.givenName);
    QCOMPARE(found.familyName, expected.familyName);
    QCOMPARE(found.nickname, expected.nickname);
    QCOMPARE(found.organization, expected.organization);
}

// No read of the service ends in no time, so this one always runs out; its thread, left to end on
// its own while the next test runs, warns nothing.
// The built-in book first, whatever its id, then the other enabled books in byte order of theirs.
void TestEds::readsEveryEnabledBookInOrder()
{
    for (const Card& card : cards()) {
        QVERIFY2(position(m_delivered, card.expected) < cards().size(), card.row);
    }
    const AddressBookContact& first = otherBooks()[1].expected;
    const AddressBookContact& second = otherBooks()[0].expected;
    QCOMPARE(position(m_delivered, first), cards().size());
    QCOMPARE(position(m_delivered, second), cards().size() + 1);
    QCOMPARE(m_delivered[cards().size()].givenName, first.givenName);
    QCOMPARE(position(m_delivered, otherBooks()[2].expected), -1);
}

void TestEds::timedOutReadDeliversNothing()
{
    int delivered = 0;
    EdsAddressBook(0ms).readContacts([&](const AddressBookContact&) { ++delivered; });
    QCOMPARE(delivered, 0);
}

void TestEds::listsAndExportsWithNames()
{
    writeHistory();
    // Two contacts share a number and the one delivered later wins; EDS gives an unchanged book in
    // the same order every time it is read.
    const AddressBookContact& first = cards()[5].expected;
    const AddressBookContact& second = cards()[6].expected;
    const QString winner = displayName(position(m_delivered, first) > position(m_delivered, second) ? first : second);

    const std::shared_ptr<Model> model
        = Model::create(quillo::systemAddressBook(), std::make_shared<quillo::FakeUserSession>());
    QTRY_COMPARE_WITH_TIMEOUT(model->contacts(), ContactsAuthorization::authorized, loadTimeoutMs);
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, loadTimeoutMs);
    QCOMPARE(titles(model->conversations()),
        (QStringList {
            winner, u"+15550001111"_s, u"+33699887766"_s, u"Acme Plumbing"_s, u"Bibi"_s, u"Martin"_s, u"Ann Lee"_s }));

    const Conversation ann = model->conversations().constLast();
    QCOMPARE(ann.chatIds.size(), 2);
    const quillo::Transcript transcript = model->store()->exportTranscript(ann, *model->names(), u"Jean"_s);
    QCOMPARE(withoutStamps(QString::fromUtf8(transcript.text)),
        (QStringList {
            u"Quillo Export · iMessage · Ann Lee"_s, u"Ann Lee: hello"_s, u"Jean: hi"_s, u"Ann Lee: by mail"_s }));
}

QTEST_GUILESS_MAIN(TestEds)
#include "TestEds.moc"
