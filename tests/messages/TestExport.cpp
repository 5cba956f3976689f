/*
 * Writes small histories row by row and compares the exported transcript with the exact text
 * expected. A test makes a fixture, adds messages, and then asks for the transcript, which
 * finishes the writer, opens the store and exports a conversation put together by hand. Tests that
 * change the database with SQL finish the writer themselves first, so that the rows are there to
 * be changed. The home directory is emptied before each row, and the time zone is fixed once for
 * the run, so the stamps can be written out as constants.
 */
#include "messages/ContactNames.h"
#include "messages/Messages.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/Sql.h"
#include "tools/ArchivedString.h"
#include "tools/HistoryWriter.h"

#include <QDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using quillo::ContactNames;
using quillo::Conversation;
using quillo::MemoryAddressBook;
using quillo::MessagesDB;
using quillo::Transcript;
using quillo::tools::HistoryWriter;
using quillo::tools::MessageRow;

namespace {

// The first line of a transcript, and the whole of it when no message gives a line.
const QString header = u"Quillo Export · iMessage · Ann Lee\n"_s;
// Seconds since the start of 2001 in UTC. Adding the 978307200 seconds from 1970 to 2001 gives the
// Unix time 1678307200.
constexpr qint64 at = 700000000;  // 08/03/2023, 20:26:40 UTC
// The day comes first, so this is the 8th of March. Dates within the same second share this stamp.
const QString stamp = u"[08/03/2023, 20:26:40] "_s;

// One chat with Ann Lee (known to the address book by her number) and one of her e-mail handles.
class Fixture
{
public:
    Fixture()
        : m_history(QDir::homePath())
    {
        // The address book has this number in its national form, 0612345678, so finding the name
        // depends on matching the two spellings.
        ann = m_history.addHandle(u"+33612345678"_s);
        // Neither in the address book nor a member of the chat, so its messages show the bare
        // number.
        stranger = m_history.addHandle(u"+15550001111"_s);
        chat = m_history.addChat({ ann });
    }

    MessageRow fromAnn(qint64 date, const QString& text) const
    {
        return { .chat = chat, .handle = ann, .date = date, .text = text };
    }

    void add(const MessageRow& row) { m_history.addMessage(row); }
    HistoryWriter& history() { return m_history; }

    // Add the rows before calling this, since it ends the writing. Tests that have already
    // finished the writer reach finish() a second time here.
    Transcript transcript(const QList<qint64>& chatIds, const QString& me = u"Jean"_s)
    {
        m_history.finish();
        auto book = std::make_shared<MemoryAddressBook>();
        book->setContacts({ { .givenName = u"Ann"_s, .familyName = u"Lee"_s, .phoneNumbers = { u"0612345678"_s } },
            { .givenName = u"Dr: Who"_s, .phoneNumbers = { u"+1 555 000 2222"_s } } });
        ContactNames names(book);
        names.load();
        const MessagesDB::Opened opened = MessagesDB::open();
        // A store that does not open gives a transcript without even the header, which keeps this
        // case apart from an export whose statement fails.
        if (!opened.db) {
            return {};
        }
        // The conversation is built by hand and not taken from a listing, so a test can pass chat
        // ids that a listing would not produce.
        return opened.db->exportTranscript({ u"p:Ann Lee"_s, chatIds, u"Ann Lee"_s, false, 1, 0 }, names, me);
    }

    Transcript transcript() { return transcript({ chat }); }

    qint64 ann = 0;
    qint64 stranger = 0;
    qint64 chat = 0;

private:
    HistoryWriter m_history;
};

}  // namespace

// Lets a whole message row be a column of the test data in bodies_data().
Q_DECLARE_METATYPE(quillo::tools::MessageRow)

class TestExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void writesOneLinePerMessage();
    void bodies_data();
    void bodies();
    void textBytes_data();
    void textBytes();
    void emptyConversationIsTheHeaderAlone_data();
    void emptyConversationIsTheHeaderAlone();
    void senders();
    void dropsRepeatedLines();
    void dropsRepeatedLinesBeyondTheCount();
    void keepsLinesThatDiffer();
    void ordersByDateAcrossChats();
    void secondsAndNanosecondsAreTheSameTime();
    void skipsReactionsAndSystemItems();
    void unpreparableStatementGivesTheHeader();
};

void TestExport::initTestCase()
{
    // Stamps are written in local time, so the zone must be set before the first date is
    // converted.
    qputenv("TZ", "UTC");
}

void TestExport::init()
{
    // Deletes the home directory itself, so the tests must run with one that may be lost. Without
    // this a row would find the previous row's messages.
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(QDir::homePath()));
}

void TestExport::writesOneLinePerMessage()
{
    Fixture f;
    f.add(f.fromAnn(at, u"hello"_s));
    // A line break inside a message is kept, so two messages give three lines after the header
    // while the count stays 2. The date is 61 seconds later, which turns 20:26:40 into 20:27:41.
    f.add({ .chat = f.chat, .date = at + 61, .fromMe = true, .text = u"hi Ann\nsee you"_s });
    const Transcript t = f.transcript();
    QCOMPARE(QString::fromUtf8(t.text),
        header + stamp + u"Ann Lee: hello\n"_s + u"[08/03/2023, 20:27:41] Jean: hi Ann\nsee you\n"_s);
    QCOMPARE(t.count, 2);
}

void TestExport::bodies_data()
{
    QTest::addColumn<MessageRow>("row");
    QTest::addColumn<QString>("body");  // empty: no line at all

    // Chat and handle are left unset because no fixture exists yet; bodies() fills them in.
    const auto row = [](std::optional<QString> text) { return MessageRow { .date = at, .text = std::move(text) }; };
    const auto attached = [&](std::optional<QString> text, QStringList types) {
        MessageRow r = row(std::move(text));
        r.hasAttachments = true;
        r.attachmentMimeTypes = std::move(types);
        return r;
    };
    // Without a text the body has to come from the archived form.
    const auto archived = [&](const QByteArray& blob) {
        MessageRow r = row(std::nullopt);
        r.attributedBody = blob;
        return r;
    };
    using quillo::tools::archivedAttributedString;
    using quillo::tools::archivedAttributedUtf8;
    QTest::newRow("trimmed at both ends") << row(u"  hello \n"_s) << u"hello"_s;
    QTest::newRow("inner white space kept") << row(u"a  \t b"_s) << u"a  \t b"_s;
    QTest::newRow("other line ends trimmed") << row(u"\u2028\u0085hi\u2029\u000B"_s) << u"hi"_s;
    QTest::newRow("space separators trimmed") << row(u"\u00A0\u3000hi\u2009"_s) << u"hi"_s;
    // U+200B is a format character and not white space by Unicode's rules, so trimming leaves it
    // in place.
    QTest::newRow("zero-width space is not white space") << row(u"\u200Bhi"_s) << u"\u200Bhi"_s;
    // U+FFFC marks the place of an attachment inside the text. It is taken out, so a message that
    // consists of nothing else has an empty body.
    QTest::newRow("object replacement removed") << row(u"look\uFFFC here"_s) << u"look here"_s;
    QTest::newRow("spaces only and no attachment") << row(u"   "_s) << QString();
    QTest::newRow("empty and no attachment") << row(u""_s) << QString();
    QTest::newRow("archived body") << archived(archivedAttributedString(u"Hi"_s)) << u"Hi"_s;
    QTest::newRow("archived body, trimmed") << archived(archivedAttributedString(u" \uFFFCHi\n"_s)) << u"Hi"_s;
    // The lambda is called on the spot, to give one row both a text and an archive.
    QTest::newRow("text wins over the archive") << [&] {
        MessageRow r = archived(archivedAttributedString(u"archived"_s));
        r.text = u"typed"_s;
        return r;
    }() << u"typed"_s;
    // The bytes ff fe are not valid UTF-8, so no body results, and with no attachment there is no
    // line either.
    QTest::newRow("undecodable archive") << archived(archivedAttributedUtf8("\xff\xfe")) << QString();
    QTest::newRow("empty archive") << archived(QByteArray()) << QString();
    // The body is empty once the mark is removed, so a label takes its place, chosen by the type
    // of the attachment.
    QTest::newRow("image") << attached(u"\uFFFC"_s, { u"image/jpeg"_s }) << u"image omitted"_s;
    QTest::newRow("image without text") << attached(std::nullopt, { u"image/heic"_s }) << u"image omitted"_s;
    QTest::newRow("video") << attached(u"\uFFFC"_s, { u"video/quicktime"_s }) << u"<Media omitted>"_s;
    // The type is compared with regard to case, so this one gets the general label.
    QTest::newRow("upper-case type") << attached(u"\uFFFC"_s, { u"IMAGE/PNG"_s }) << u"<Media omitted>"_s;
    QTest::newRow("no type") << attached(u"\uFFFC"_s, { QString() }) << u"<Media omitted>"_s;
    // The flag on the message is enough for a label, even when no attachment row says what it was.
    QTest::newRow("flag without attachment rows") << attached(u"\uFFFC"_s, {}) << u"<Media omitted>"_s;
    // What remains of the text wins over the label.
    QTest::newRow("attachment with a caption") << attached(u"\uFFFCnice"_s, { u"image/png"_s }) << u"nice"_s;
}

void TestExport::bodies()
{
    QFETCH(MessageRow, row);
    QFETCH(QString, body);

    Fixture f;
    // The fetched row is a local copy, so it can be completed with the ids of this fixture.
    row.chat = f.chat;
    row.handle = f.ann;
    f.add(row);
    const Transcript t = f.transcript();
    // An empty body stands for no line at all, not for a line with nothing after the name.
    QCOMPARE(QString::fromUtf8(t.text), body.isEmpty() ? header : header + stamp + u"Ann Lee: "_s + body + u'\n');
    QCOMPARE(t.count, body.isEmpty() ? 0 : 1);
}

void TestExport::textBytes_data()
{
    QTest::addColumn<QByteArray>("stored");  // the text column's bytes, as hexadecimal
    QTest::addColumn<QString>("body");

    // The letter e and its combining accent stay two characters: the text is written as stored,
    // not normalised.
    QTest::newRow("well-formed, byte for byte") << "43616665cc81f09f9880"_ba << u"Cafe\u0301😀"_s;
    QTest::newRow("byte order mark kept") << "efbbbf6869"_ba << u"\uFEFFhi"_s;
    QTest::newRow("invalid byte") << "6869ff"_ba << u"hi\uFFFD"_s;
    // None of the bytes ed, a0 and 80 belongs to a valid sequence here, so each gives its own
    // replacement character; 78 is the x.
    QTest::newRow("encoded surrogate") << "eda08078"_ba << u"\uFFFD\uFFFD\uFFFDx"_s;
    QTest::newRow("overlong form") << "c0af61"_ba << u"\uFFFD\uFFFDa"_s;
    // The bytes e2 82 are a valid beginning of a three-byte sequence, so together they give one
    // replacement character.
    QTest::newRow("cut sequence at the end") << "61e282"_ba << u"a\uFFFD"_s;
    // The spaces around the bad byte are trimmed, so repair and trimming both apply to the same
    // text.
    QTest::newRow("invalid byte between spaces") << "20ff20"_ba << u"\uFFFD"_s;
    QTest::newRow("ends at the first NUL") << "41004200"_ba << u"A"_s;
    // The bytes ef bf bc are U+FFFC, which is removed in text that needs repair just as in sound
    // text.
    QTest::newRow("object replacement in ill-formed text") << "efbfbc68ff"_ba << u"h\uFFFD"_s;
}

void TestExport::textBytes()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, body);

    Fixture f;
    f.add(f.fromAnn(at, u"placeholder"_s));
    // The message must be in the file before the UPDATE can replace its text.
    f.history().finish();
    const QString database = QDir::home().filePath(u"Library/Messages/chat.db"_s);
    // The cast stores the bytes as text without checking them, which is how ill-formed UTF-8 gets
    // into the column.
    QVERIFY(quillo::testing::execute(
        database, u"UPDATE message SET text = CAST(x'%1' AS TEXT);"_s.arg(QString::fromLatin1(stored))));
    // Compares bytes, because decoding the transcript first would turn invalid output into
    // replacement characters and hide the difference.
    QCOMPARE(f.transcript().text, (header + stamp + u"Ann Lee: "_s + body + u'\n').toUtf8());
}

void TestExport::emptyConversationIsTheHeaderAlone_data()
{
    QTest::addColumn<bool>("withChat");
    QTest::newRow("no chat ids") << false;
    QTest::newRow("chat without messages") << true;
}

void TestExport::emptyConversationIsTheHeaderAlone()
{
    QFETCH(bool, withChat);

    Fixture f;
    // With an empty list of ids the chat in the file is not asked for, so this covers the export
    // of a conversation that has no chats.
    const Transcript t = withChat ? f.transcript() : f.transcript({});
    QCOMPARE(QString::fromUtf8(t.text), header);
    QCOMPARE(t.count, 0);
}

void TestExport::senders()
{
    Fixture f;
    const qint64 doctor = f.history().addHandle(u"+15550002222"_s);
    f.add(f.fromAnn(at, u"a"_s));
    f.add({ .chat = f.chat, .handle = doctor, .date = at, .text = u"b"_s });
    f.add({ .chat = f.chat, .handle = f.stranger, .date = at, .text = u"c"_s });
    f.add({ .chat = f.chat, .date = at, .text = u"d"_s });
    f.add({ .chat = f.chat, .handle = f.ann, .date = at, .fromMe = true, .text = u"e"_s });
    const Transcript t = f.transcript({ f.chat }, u"Jean:Paul"_s);
    // A colon in a name becomes a space, since a colon ends the name in a line. "Dr: Who"
    // therefore shows two spaces, the replaced colon and the one already there. A message with
    // neither handle nor own-message flag shows a question mark, and the flag wins over a handle
    // that is set.
    QCOMPARE(QString::fromUtf8(t.text),
        header + stamp + u"Ann Lee: a\n"_s + stamp + u"Dr  Who: b\n"_s + stamp + u"+15550001111: c\n"_s + stamp
            + u"?: d\n"_s + stamp + u"Jean Paul: e\n"_s);
}

void TestExport::dropsRepeatedLines()
{
    Fixture f;
    f.add(f.fromAnn(at, u"same"_s));
    f.add(f.fromAnn(at, u"other"_s));
    f.add(f.fromAnn(at, u"same"_s));
    // Trimming comes before the comparison, so this equals the first message.
    f.add(f.fromAnn(at, u" same "_s));
    f.add(f.fromAnn(at, u"Caf\u00E9"_s));
    // Composed and decomposed accents count as the same line, and the form that came first is the
    // one written. Of the nine messages four remain.
    f.add(f.fromAnn(at, u"Cafe\u0301"_s));
    f.add(f.fromAnn(at, u"Zoe\u0301"_s));
    f.add(f.fromAnn(at, u"Zo\u00E9"_s));
    f.add(f.fromAnn(at, u"Zoe\u0301"_s));
    const Transcript t = f.transcript();
    QCOMPARE(QString::fromUtf8(t.text),
        header + stamp + u"Ann Lee: same\n"_s + stamp + u"Ann Lee: other\n"_s + stamp + u"Ann Lee: Caf\u00E9\n"_s
            + stamp + u"Ann Lee: Zoe\u0301\n"_s);
    QCOMPARE(t.count, 4);
}

// The listing's count (1 here) only sizes the set of seen lines at first: it grows past it, and a
// line seen before a growth, in either normalisation, is still recognised after it. Times in
// nanoseconds sort after every time in seconds, so each repeat comes after all the first lines.
void TestExport::dropsRepeatedLinesBeyondTheCount()
{
    Fixture f;
    constexpr qint64 distinct = 300;
    constexpr qint64 nanoseconds = 1000000000;
    // Adds three messages for each number, 900 in all, of which 300 lines remain. The half second
    // in the third is lost in the stamp, so that message repeats the line too.
    for (qint64 i = 0; i < distinct; ++i) {
        const QString number = QString::number(i);
        f.add(f.fromAnn(at + i, u"Caf\u00E9 "_s + number));
        f.add(f.fromAnn((at + i) * nanoseconds, u"Cafe\u0301 "_s + number));
        f.add(f.fromAnn((at + i) * nanoseconds + nanoseconds / 2, u"Caf\u00E9 "_s + number));
    }
    const Transcript t = f.transcript();
    QCOMPARE(t.count, distinct);
    const QStringList lines = QString::fromUtf8(t.text).split(u'\n');
    QCOMPARE(lines.size(), distinct + 2);  // the header, then a line feed after the last line
    for (qint64 i = 0; i < distinct; ++i) {
        // The messages in seconds come first, so the composed form is the one to be found here.
        QVERIFY2(lines[i + 1].endsWith(u": Caf\u00E9 "_s + QString::number(i)), qPrintable(lines[i + 1]));
    }
}

void TestExport::keepsLinesThatDiffer()
{
    Fixture f;
    f.add(f.fromAnn(at, u"same"_s));
    f.add({ .chat = f.chat, .handle = f.stranger, .date = at, .text = u"same"_s });
    f.add(f.fromAnn(at + 1, u"same"_s));
    f.add(f.fromAnn(at + 2, u"Same"_s));
    // Sender, time or letter case is enough to make a line distinct.
    QCOMPARE(f.transcript().count, 4);
}

void TestExport::ordersByDateAcrossChats()
{
    Fixture f;
    const qint64 second = f.history().addChat({ f.ann }, {}, u"SMS"_s);
    f.add(f.fromAnn(at + 2, u"third"_s));
    f.add({ .chat = second, .handle = f.ann, .date = at + 1, .text = u"second"_s });
    f.add(f.fromAnn(at, u"first"_s));
    // The id -7 belongs to no chat and must not disturb the others. The messages were added out of
    // order and in two chats, so the sorting has to go by date.
    const Transcript t = f.transcript({ f.chat, -7, second });
    QCOMPARE(QString::fromUtf8(t.text),
        header + stamp + u"Ann Lee: first\n"_s + u"[08/03/2023, 20:26:41] Ann Lee: second\n"_s
            + u"[08/03/2023, 20:26:42] Ann Lee: third\n"_s);
}

void TestExport::secondsAndNanosecondsAreTheSameTime()
{
    Fixture f;
    f.add(f.fromAnn(at, u"old"_s));
    // The value 700000000500000000 is read as nanoseconds, and its half second is dropped from the
    // stamp.
    f.add(f.fromAnn(at * 1'000'000'000 + 500'000'000, u"new"_s));
    QCOMPARE(
        QString::fromUtf8(f.transcript().text), header + stamp + u"Ann Lee: old\n"_s + stamp + u"Ann Lee: new\n"_s);
}

void TestExport::skipsReactionsAndSystemItems()
{
    Fixture f;
    f.add(f.fromAnn(at, u"kept"_s));
    // The text differs from the kept message, so it is the type that removes it and not the
    // dropping of repeated lines. The same holds for the renaming below.
    MessageRow reaction = f.fromAnn(at, u"Loved “kept”"_s);
    reaction.associatedMessageType = 2000;
    f.add(reaction);
    MessageRow rename = f.fromAnn(at, u"renamed"_s);
    rename.itemType = 2;
    f.add(rename);
    QCOMPARE(QString::fromUtf8(f.transcript().text), header + stamp + u"Ann Lee: kept\n"_s);
}

void TestExport::unpreparableStatementGivesTheHeader()
{
    Fixture f;
    f.add(f.fromAnn(at, u"hello"_s));
    f.history().finish();
    // The store still opens without this table, but the export's statement names it and cannot be
    // prepared. The result is the header with a count of 0, not an empty transcript.
    QVERIFY(quillo::testing::execute(MessagesDB::path(), u"DROP TABLE attachment"_s));
    const Transcript t = f.transcript();
    QCOMPARE(QString::fromUtf8(t.text), header);
    QCOMPARE(t.count, 0);
}

QTEST_GUILESS_MAIN(TestExport)
#include "TestExport.moc"
