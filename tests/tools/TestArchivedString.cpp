/*
 * Checks the blobs that the archive functions build for message text. One test compares a
 * two-letter body with a known archive byte for byte; the other runs once per data row and reads
 * the body back with the probe's archivedBody(). The rows sit on both sides of the lengths at
 * which the compact integer changes form, and pair byte counts with differing UTF-16 counts.
 */
#include <QByteArray>
#include <QTest>

#include "tests/tools/ChatDbProbe.h"
#include "tools/ArchivedString.h"

using quillo::tools::archivedAttributedString;
using quillo::tools::archivedAttributedUtf8;
using quillo::tools::ArchivedClass;
using quillo::tools::probe::archivedBody;
using quillo::tools::probe::compactInteger;

class TestArchivedString : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shortBodyIsTheArchiveMessagesWrites();
    void bodyIsFoundWhereTheReaderLooks_data();
    void bodyIsFoundWhereTheReaderLooks();
};

// "Hi" archived by the Messages application as an immutable attributed string, byte for byte.
void TestArchivedString::shortBodyIsTheArchiveMessagesWrites()
{
    // Strings carry their length in front: 0x12 is the 18 letters of NSAttributedString, 0x1d the
    // 29 of the attribute name, and 02 precedes 48 69, "Hi".
    const QByteArray expected = QByteArray::fromHex(
        "040b73747265616d747970656481e803840140848484"  // header
        "124e5341747472696275746564537472696e670084"  // NSAttributedString
        "84084e534f626a656374008592848484"  // NSObject
        "084e53537472696e67019484012b"  // NSString, "+"
        "024869"  // the body
        "8684026949010292848484"  // one attribute run over 2 characters
        "0c4e5344696374696f6e61727900948401690192849696"  // NSDictionary
        "1d5f5f6b494d4d657373616765506172744174747269627574654e616d65"  // __kIMMessagePartAttributeName
        "8692848484084e534e756d626572008484074e5356616c7565009484012a84999900868686");  // NSNumber 0
    QCOMPARE(archivedAttributedString(QStringLiteral("Hi"), ArchivedClass::attributedString).toHex(), expected.toHex());
}

void TestArchivedString::bodyIsFoundWhereTheReaderLooks_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<bool>("raw");  // archived as bytes rather than as a QString
    QTest::addColumn<bool>("mutableClass");
    QTest::addColumn<int>("lengthLead");

    // One emoji is 4 bytes in UTF-8 and 2 UTF-16 units, so 40 of them tell a byte length (160)
    // from a character count (80).
    const QByteArray emoji = QStringLiteral("😀").toUtf8();
    QTest::newRow("empty") << QByteArray() << false << true << 0;
    QTest::newRow("short") << QByteArray("Hi") << false << true << 2;
    QTest::newRow("short, immutable") << QByteArray("Hi") << false << false << 2;
    // 127 is the longest length held in the lead byte itself. From 128 the lead is 0x81 with two
    // bytes after it, low byte first (80 00), and from 65536 it is 0x82 with four (00 00 01 00).
    QTest::newRow("127 bytes") << QByteArray(127, 'a') << false << true << 127;
    QTest::newRow("128 bytes") << QByteArray(128, 'a') << false << true << 0x81;
    QTest::newRow("emoji, 160 bytes in 80 UTF-16 units") << emoji.repeated(40) << false << true << 0x81;
    QTest::newRow("65535 bytes") << QByteArray(65535, 'b') << false << true << 0x81;
    QTest::newRow("65536 bytes") << QByteArray(65536, 'c') << false << true << 0x82;
    QTest::newRow("70000 bytes, immutable") << QByteArray(70000, 'd') << false << false << 0x82;
    QTest::newRow("object replacement inside") << QStringLiteral("a\uFFFCb").toUtf8() << false << true << 5;
    // A QString would turn FF and FE into replacement characters, so only the raw path can keep
    // these 5 bytes as they are.
    QTest::newRow("ill-formed UTF-8") << QByteArray("\xff\xfe ok") << true << true << 5;
}

void TestArchivedString::bodyIsFoundWhereTheReaderLooks()
{
    QFETCH(QByteArray, utf8);
    QFETCH(bool, raw);
    QFETCH(bool, mutableClass);
    QFETCH(int, lengthLead);
    const ArchivedClass archivedClass
        = mutableClass ? ArchivedClass::mutableAttributedString : ArchivedClass::attributedString;
    const QByteArray blob = raw ? archivedAttributedUtf8(utf8, archivedClass)
                                : archivedAttributedString(QString::fromUtf8(utf8), archivedClass);

    QVERIFY(blob.startsWith(QByteArray::fromHex("040b73747265616d747970656481e803840140848484")));
    const QList<QByteArray> chain = mutableClass
        ? QList<QByteArray> { "\x19NSMutableAttributedString", "\x12NSAttributedString", "\x08NSObject",
              "\x0fNSMutableString", "\x08NSString" }
        : QList<QByteArray> { "\x12NSAttributedString", "\x08NSObject", "\x08NSString" };
    // Each search starts where the last name was found, so the names must appear in this order,
    // each behind its length byte (0x19 is 25 letters).
    qsizetype at = 0;
    for (const QByteArray& name : chain) {
        at = blob.indexOf(name, at);
        QVERIFY2(at >= 0, name.constData());
    }

    const std::optional<quillo::tools::probe::ArchivedBody> body = archivedBody(blob);
    QVERIFY(body);
    QCOMPARE(body->bytes, utf8);
    QCOMPARE(static_cast<int>(body->lengthLead), lengthLead);

    // The attribute run that follows covers the whole string, in UTF-16 units.
    qsizetype run = body->end;
    QCOMPARE(blob.mid(run, 5), QByteArray("\x86\x84\x02iI"));
    run += 5;
    QCOMPARE(blob.at(run++), '\x01');
    // The unit count has a compact form of its own: for the 40 emoji it is the single byte 80,
    // though their byte length needed the 0x81 form. compactInteger also moves `run` past it.
    QCOMPARE(compactInteger(blob, run), std::optional<quint64>(static_cast<quint64>(QString::fromUtf8(utf8).size())));
    QVERIFY(blob.endsWith(QByteArray::fromHex("00868686")));
}

QTEST_GUILESS_MAIN(TestArchivedString)
#include "TestArchivedString.moc"
