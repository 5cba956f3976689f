// GLib declares struct members named `signals`, which Qt's keyword macro would rewrite wherever
// keywords are on, so the GLib headers come before any Qt header.
#include <glib.h>

#include <mutex>

#include <QDir>
#include <QFile>
#include <QTest>

#include "platform/vcard/VCardBook.h"
#include "tests/support/Delivered.h"

using namespace Qt::StringLiterals;
using quillo::VCardBook;
using quillo::testing::delivered;

namespace {

// Every message GLib logs in this process, libebook's included.
std::mutex loggedLock;
// Guarded by loggedLock and never emptied, so a message logged in one row also fails the later
// rows of readsEveryCard.
QStringList logged;

// GLib calls the writer on whichever thread logs, hence the lock around the shared list.
GLogWriterOutput recordMessages(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer)
{
    // The formatted text is a new allocation owned by this function; QString copies it before
    // g_free.
    gchar* text = g_log_writer_format_fields(level, fields, count, FALSE);
    const std::lock_guard guard(loggedLock);
    logged.append(QString::fromUtf8(text));
    g_free(text);
    return G_LOG_WRITER_HANDLED;
}

// Overwrites one fixed path in the home folder, so the home must be disposable and each row
// replaces the last one's file.
QString writeFile(const QByteArray& bytes)
{
    const QString path = QDir::home().filePath(u"contacts.vcf"_s);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
    // The QFile is destroyed on return, which flushes and closes it before the caller's book opens
    // the path.
    return path;
}

}  // namespace

class TestVCardBook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsEveryCard_data();
    void readsEveryCard();
    void splitsAtCardLines_data();
    void splitsAtCardLines();
    void joinsSoftLineBreaks_data();
    void joinsSoftLineBreaks();
    void missingFileGivesNothing();
};

void TestVCardBook::initTestCase()
{
    // GLib accepts a writer function only once per process, so this belongs here and not in a
    // per-test init().
    g_log_set_writer_func(recordMessages, nullptr, nullptr);
}

void TestVCardBook::readsEveryCard_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected");
    // N puts the family name first while describe() puts the given name first: "N:Lee;Ann" becomes
    // "Ann|Lee". Absent fields leave empty slots, so a card without an email ends in "|".
    QTest::newRow("3.0 with CRLF, several cards") << QByteArray(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\nTEL;TYPE=CELL:+33 6 12 34 56 78\r\n"
        "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Chris;;;\r\nEMAIL:chris@example.com\r\n"
        "END:VCARD\r\n") << QStringList { u"Ann|Lee|||+33 6 12 34 56 78|"_s, u"Chris|Doe||||chris@example.com"_s };
    // The byte-order mark is a literal of its own because a hex escape takes every hex digit that
    // follows: "\xBF" run into "BEGIN" would swallow the B and E.
    QTest::newRow("LF, byte-order mark") << QByteArray(
        "\xEF\xBB\xBF"
        "BEGIN:VCARD\nVERSION:3.0\nN:Lee;Ann;;;\nTEL:0612345678\nEND:VCARD\n")
                                         << QStringList { u"Ann|Lee|||0612345678|"_s };
    // Phones and emails alternate in the card, yet each list keeps its own order. The "item1."
    // group prefix does not hide the EMAIL, and the numbers keep their punctuation.
    QTest::newRow("several TEL and EMAIL, in card order")
        << QByteArray(
               "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nTEL;TYPE=HOME:01 23 45 67 89\r\nEMAIL:a@x.example\r\n"
               "TEL;TYPE=CELL:+33 6 12 34 56 78\r\nitem1.EMAIL;TYPE=INTERNET:b@y.example\r\nTEL:(06) 11-22-33-44\r\n"
               "END:VCARD\r\n")
        << QStringList { u"Ann|Lee|||01 23 45 67 89, +33 6 12 34 56 78, (06) 11-22-33-44|a@x.example, b@y.example"_s };
    // Unfolding drops the line break and exactly one space or tab. "12", a break and two spaces
    // before "34" therefore give "12 34", while "An" and "n" after one space give "Ann".
    QTest::newRow("folded lines") << QByteArray(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;An\r\n n;;;\r\nEMAIL:ann.lee@exam\r\n\tple.com\r\nTEL:+33 6 12\r\n  34 "
        "56 78\r\nEND:VCARD\r\n") << QStringList { u"Ann|Lee|||+33 6 12 34 56 78|ann.lee@example.com"_s };
    // The prefix and suffix in N are left out as well. A card with only FN is still delivered,
    // with empty names and its number.
    QTest::newRow("a title in FN, never used") << QByteArray(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dr. Ann Lee PhD\r\nN:Lee;Ann;;Dr.;PhD\r\nTEL:0612345678\r\n"
        "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Only A Formatted Name\r\nTEL:0699887766\r\n"
        "END:VCARD\r\n") << QStringList { u"Ann|Lee|||0612345678|"_s, u"||||0699887766|"_s };
    QTest::newRow("nickname and the first part of ORG") << QByteArray(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nNICKNAME:Bibi\r\nORG:Acme Plumbing;Front desk\r\n"
        "TEL:+33 6 55 44 33 22\r\nEND:VCARD\r\n") << QStringList { u"||Bibi|Acme Plumbing|+33 6 55 44 33 22|"_s };
    QTest::newRow("non-ASCII names") << QByteArray(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xC3\xBCller;Zo\xC3\xAB;;;\r\nTEL:+49 151 2345 6789\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:\xE4\xBD\x90\xE8\x97\xA4;\xE8\x8A\xB1;;;\r\nTEL:+81 90-1234-5678\r\n"
        "END:VCARD\r\n") << QStringList { u"Zoë|Müller|||+49 151 2345 6789|"_s, u"花|佐藤|||+81 90-1234-5678|"_s };
    // Each =XX is one byte of UTF-8, so "P=C3=A9rez" is decoded to "Pérez".
    QTest::newRow("2.1, quoted-printable") << QByteArray(
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:P=C3=A9rez;Luc=C3=ADa;;;\r\n"
        "TEL;CELL;PREF:+34 612 34 56 78\r\nEMAIL;INTERNET:lucia@example.es\r\nEND:VCARD\r\n")
                                           << QStringList { u"Lucía|Pérez|||+34 612 34 56 78|lucia@example.es"_s };
    // The continuation "rie" has no leading blank, so ordinary unfolding would not attach it; the
    // "=" at the line end is what joins "Ma" and "rie".
    QTest::newRow("2.1, quoted-printable with a soft line break") << QByteArray(
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Fran=C3=A7ois;Ma=\r\n"
        "rie;;;\r\nTEL;HOME:01 23 45 67 89\r\nEND:VCARD\r\n") << QStringList { u"Marie|François|||01 23 45 67 89|"_s };
}

// Nothing libebook might say about any of them is let through.
void TestVCardBook::readsEveryCard()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    QCOMPARE(delivered(VCardBook(writeFile(file))), expected);
    // Taken only after the cards are delivered: recordMessages locks the same non-recursive mutex,
    // so holding it while reading would deadlock on the first message logged.
    const std::lock_guard guard(loggedLock);
    QVERIFY2(logged.isEmpty(), qPrintable(logged.join(u'\n')));
}

void TestVCardBook::splitsAtCardLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<QByteArray>>("expected");
    // Text before, between and after the cards is dropped. The markers match in any case and with
    // trailing blanks, and the card keeps its bytes as written.
    QTest::newRow("text around the cards")
        << QByteArray(
               "exported by a phone\r\nBEGIN:VCARD\r\nN:A;;;;\r\nEND:VCARD\r\n\r\nnoise\r\nbegin:vcard\r\nN:B;;;;\r\n"
               "end:VCARD  \r\ntrailing")
        << QList<QByteArray> { "BEGIN:VCARD\r\nN:A;;;;\r\nEND:VCARD\r\n", "begin:vcard\r\nN:B;;;;\r\nend:VCARD  \r\n" };
    // The first END closes the inner card only, so the nesting goes 1, 2, 1, 0 and a single card
    // comes out.
    QTest::newRow("an agent's card inside another")
        << QByteArray("BEGIN:VCARD\nN:A;;;;\nAGENT:\nBEGIN:VCARD\nN:B;;;;\nEND:VCARD\nEND:VCARD\n")
        << QList<QByteArray> { "BEGIN:VCARD\nN:A;;;;\nAGENT:\nBEGIN:VCARD\nN:B;;;;\nEND:VCARD\nEND:VCARD\n" };
    // The unfinished second card is dropped without losing the complete one before it.
    QTest::newRow("a card never ended") << QByteArray("BEGIN:VCARD\nN:A;;;;\nEND:VCARD\nBEGIN:VCARD\nN:B;;;;\n")
                                        << QList<QByteArray> { "BEGIN:VCARD\nN:A;;;;\nEND:VCARD\n" };
    // The leading space makes " END:VCARD" part of NOTE. The real END closes the card even with no
    // line break after it.
    QTest::newRow("a folded line is no card line")
        << QByteArray("BEGIN:VCARD\nNOTE:x\n END:VCARD\nN:A;;;;\nEND:VCARD")
        << QList<QByteArray> { "BEGIN:VCARD\nNOTE:x\n END:VCARD\nN:A;;;;\nEND:VCARD" };
    QTest::newRow("no card") << QByteArray("END:VCARD\nN:A;;;;\n") << QList<QByteArray> {};
}

void TestVCardBook::joinsSoftLineBreaks_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QByteArray>("expected");
    // The "=" and its CRLF both go, while the CRLF that ends the value stays and keeps TEL on its
    // own line.
    QTest::newRow("over two lines") << QByteArray("N;ENCODING=QUOTED-PRINTABLE:A=\r\nB;;;\r\nTEL:1\r\n")
                                    << QByteArray("N;ENCODING=QUOTED-PRINTABLE:AB;;;\r\nTEL:1\r\n");
    // The bare parameter counts without "ENCODING=", and joining repeats until a line does not end
    // in "=".
    QTest::newRow("over three lines, LF")
        << QByteArray("NOTE;QUOTED-PRINTABLE:a=\nb=\nc\nTEL:1\n") << QByteArray("NOTE;QUOTED-PRINTABLE:abc\nTEL:1\n");
    // Without the parameter a final "=" is plain text, and joining here would swallow the TEL
    // line.
    QTest::newRow("not quoted-printable") << QByteArray("NOTE:a=\nTEL:1\n") << QByteArray("NOTE:a=\nTEL:1\n");
    // The line ends in "D", not "=". Joining has to look at the text before decoding, since "=3D"
    // decodes to an equals sign.
    QTest::newRow("an encoded equals sign ends the value")
        << QByteArray("NOTE;QUOTED-PRINTABLE:a=3D\nTEL:1\n") << QByteArray("NOTE;QUOTED-PRINTABLE:a=3D\nTEL:1\n");
}

void TestVCardBook::joinsSoftLineBreaks()
{
    QFETCH(QByteArray, card);
    QFETCH(QByteArray, expected);
    QCOMPARE(VCardBook::withSoftBreaksJoined(card), expected);
}

void TestVCardBook::splitsAtCardLines()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<QByteArray>, expected);
    QCOMPARE(VCardBook::cards(file), expected);
}

void TestVCardBook::missingFileGivesNothing()
{
    const VCardBook missing(QDir::home().filePath(u"nowhere.vcf"_s));
    QCOMPARE(missing.status(), quillo::ContactsAuthorization::restricted);
    QCOMPARE(delivered(missing), QStringList());
    // A folder exists but cannot be read as a file, so it must give the same result as a missing
    // path.
    const VCardBook folder(QDir::homePath());
    QCOMPARE(folder.status(), quillo::ContactsAuthorization::restricted);
    QCOMPARE(delivered(folder), QStringList());
}

QTEST_GUILESS_MAIN(TestVCardBook)
#include "TestVCardBook.moc"
