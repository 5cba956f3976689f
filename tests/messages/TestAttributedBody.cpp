/*
 * Feeds hand-built byte blobs to MessagesDB::decodeAttributed and checks whether a text comes
 * back, and which one. decodes_data() puts together the marker, filler, a '+' data byte, a length
 * and the UTF-8 bytes, and decodes() runs once for each row. The rows fix the contract between
 * them: the first marker counts, the length has a short, a 16-bit and a 32-bit form, and input
 * that is empty, cut short or malformed gives no value instead of a partial text.
 */
#include "messages/Messages.h"

#include <QTest>

using namespace Qt::StringLiterals;
using quillo::MessagesDB;

namespace {

const QByteArray marker = "NSString"_ba;
// What the archive puts between the class name and the data byte.
const QByteArray classTail = QByteArray::fromHex("01948401");

// Low byte first after the 0x81 prefix: 300 is 0x012C, so the result is 81 2C 01.
QByteArray lengthPrefix16(quint16 length)
{
    return QByteArray::fromHex("81") + char(length & 0xFF) + char(length >> 8);
}

QByteArray utf8Run(int bytes)
{
    return QByteArray(bytes, 'a');
}

}  // namespace

class TestAttributedBody : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodes_data();
    void decodes();
};

void TestAttributedBody::decodes_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<bool>("hasText");
    QTest::addColumn<QString>("text");

    // Ends with the data byte, so a row that starts from head goes straight on with its length
    // byte.
    const QByteArray head = "\x04\x0bstreamtyped"_ba + marker + classTail + '+';
    QTest::newRow("empty blob") << QByteArray() << false << QString();
    QTest::newRow("the marker alone") << marker << false << QString();
    QTest::newRow("no marker") << QByteArray("NSStrinX+\x05Hello and more") << false << QString();
    // The two bytes after the five counted ones must not reach the text.
    QTest::newRow("one-byte length") << head + "\x05Hello" + "\x86\x84" << true << u"Hello"_s;
    QTest::newRow("marker split across the end") << QByteArray("xxxxNSStrin") << false << QString();
    QTest::newRow("marker is the last eight bytes") << "abc"_ba + marker << false << QString();
    QTest::newRow("data byte is the last byte") << "abc"_ba + marker + "\x01+" << false << QString();
    QTest::newRow("length 0") << head + '\0' + "abc" << false << QString();
    QTest::newRow("length 0x83 is 131") << head + '\x83' + utf8Run(131) << true << QString(131, u'a');
    // 0x81 and 0x82 announce longer lengths, but their neighbours 0x80 and 0x83 are plain lengths
    // of 128 and 131.
    QTest::newRow("length 0x80 is 128") << head + '\x80' + utf8Run(128) << true << QString(128, u'a');
    QTest::newRow("length 0xFF is 255, one byte short") << head + '\xff' + utf8Run(254) << false << QString();
    QTest::newRow("16-bit length") << head + lengthPrefix16(300) + utf8Run(300) << true << QString(300, u'a');
    QTest::newRow("16-bit length past the end") << head + lengthPrefix16(300) + utf8Run(299) << false << QString();
    QTest::newRow("16-bit prefix is the last byte") << head + '\x81' << false << QString();
    QTest::newRow("16-bit prefix with one length byte") << head + "\x81\x2c" << false << QString();
    QTest::newRow("32-bit length little-endian")
        << head + QByteArray::fromHex("8205000000") + "Hello" << true << u"Hello"_s;
    // The length is 0x01000005, far past the end. A reader that dropped the high byte would see 5
    // and return "Hello".
    QTest::newRow("32-bit length, high byte counts")
        << head + QByteArray::fromHex("8205000001") + "Hello" << false << QString();
    QTest::newRow("32-bit prefix with three length bytes")
        << head + QByteArray::fromHex("82050000") << false << QString();
    QTest::newRow("32-bit prefix with four length bytes and nothing more")
        << head + QByteArray::fromHex("8205000000") << false << QString();
    // The literals are split because a hex escape takes in all hex digits after it: "\xffb" would
    // be one escape.
    QTest::newRow("lone 0xFF byte") << head + "\x03" + "a\xff" + "b" << false << QString();
    QTest::newRow("overlong encoding") << head + "\x02\xc0\xaf" << false << QString();
    QTest::newRow("encoded surrogate") << head + "\x03\xed\xa0\x80" << false << QString();
    QTest::newRow("beyond U+10FFFF") << head + "\x04\xf4\x90\x80\x80" << false << QString();
    QTest::newRow("noncharacter is well-formed") << head + "\x03\xef\xbf\xbf" << true << u"\uFFFF"_s;
    // The _ba suffix keeps all four bytes; as a plain C string the literal would end at its NUL.
    QTest::newRow("NUL is well-formed") << head
            + "\x03"
              "a\0b"_ba << true << QString::fromUtf8("a\0b", 3);
    QTest::newRow("truncated sequence") << head + "\x02" + "\xe2\x82" << false << QString();
    // The length counts bytes, not characters: 3 for "caf", 2 for é, 1 for the space and 4 for the
    // emoji make 0x0a.
    QTest::newRow("multi-byte text") << head + "\x0a" + "caf\xc3\xa9 \xf0\x9f\x98\x80" << true << u"café 😀"_s;
    QTest::newRow("byte-order mark kept") << head + "\x05\xef\xbb\xbfHi" << true << u"\uFEFFHi"_s;
    QTest::newRow("object replacement kept") << head + "\x04\xef\xbf\xbc" + "a" << true << u"\uFFFCa"_s;
    QTest::newRow("white space kept") << head + "\x04 a\n " << true << u" a\n "_s;
    QTest::newRow("only the first marker counts") << "x"_ba + marker + "\x01+\x02Hi" + marker
            + "\x01+\x03"
              "Bye" << true << u"Hi"_s;
    // With no '+' in the sixteen bytes after the marker, the next byte ('X') is taken as the data
    // byte, and 0x05 is then the length.
    QTest::newRow("data byte after 16 bytes is not looked for")
        << marker + QByteArray(16, '\x01') + "X\x05" + "Hello" << true << u"Hello"_s;
    // Sixteen bytes are searched and the seventeenth stands for the data byte, which leaves no
    // length byte.
    QTest::newRow("no data byte and the blob ends before the length byte")
        << marker + QByteArray(17, '\x01') << false << QString();
    QTest::newRow("no data byte and the blob ends at the window")
        << marker + QByteArray(16, '\x01') << false << QString();
    QTest::newRow("first data byte within the window wins")
        << marker + "\x01\x01+\x02" + "ab" + "+\x01" + "c" << true << u"ab"_s;
}

void TestAttributedBody::decodes()
{
    QFETCH(QByteArray, blob);
    QFETCH(bool, hasText);
    QFETCH(QString, text);

    const std::optional<QString> decoded = MessagesDB::decodeAttributed(blob);
    QCOMPARE(decoded.has_value(), hasText);
    // QCOMPARE returns on a mismatch, so the value is read only when it is there.
    if (hasText) {
        QCOMPARE(*decoded, text);
    }
}

QTEST_GUILESS_MAIN(TestAttributedBody)
#include "TestAttributedBody.moc"
