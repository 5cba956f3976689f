#include "model/TranscriptFile.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
namespace transcriptFile = quillo::transcriptFile;

class TestTranscriptFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void baseNames_data();
    void baseNames();
    void numbersTakenNames();
    void writesTheBytes();
    void failedWriteLeavesNothing();
    void unwritableFolderLeavesNothing();
};

void TestTranscriptFile::baseNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("base");

    const QString family = u"👨‍👩‍👧‍👦"_s;  // 25 bytes of UTF-8, one character
    QTest::newRow("plain") << u"Ann Lee"_s << u"Ann Lee"_s;
    QTest::newRow("example") << u"A/B: notes?"_s << u"A-B- notes-"_s;
    QTest::newRow("all ten, each its own hyphen") << u"a/b:c\\d?e%f*g|h\"i<j>k///"_s << u"a-b-c-d-e-f-g-h-i-j-k---"_s;
    QTest::newRow("the rest unchanged") << u" .dots.\tand\nbreaks "_s << u" .dots.\tand\nbreaks "_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("exactly 60") << QString(60, u'x') << QString(60, u'x');
    QTest::newRow("61 cut to 60") << QString(61, u'x') << QString(60, u'x');
    QTest::newRow("combining mark in 60th place kept whole")
        << QString(59, u'x') + u"e\u0301\u0301z"_s << QString(59, u'x') + u"e\u0301\u0301"_s;
    QTest::newRow("emoji sequence in 60th place kept whole")
        << QString(59, u'x') + u"👍🏽z"_s << QString(59, u'x') + u"👍🏽"_s;
    // 9 bytes of prefix and 16 of numbering leave 230 bytes: nine families.
    QTest::newRow("too many bytes for the file system") << family.repeated(60) << family.repeated(9);
    QTest::newRow("just fits") << QString(60, u'\u00E9') << QString(60, u'\u00E9');
}

void TestTranscriptFile::baseNames()
{
    QFETCH(QString, title);
    QFETCH(QString, base);

    QCOMPARE(transcriptFile::baseName(title), base);
}

void TestTranscriptFile::numbersTakenNames()
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    QCOMPARE(transcriptFile::freePath(dir.path(), u"Ann"_s), dir.filePath(u"Quillo - Ann.txt"_s));
    QVERIFY(transcriptFile::writeAtomically(dir.filePath(u"Quillo - Ann.txt"_s), "1"_ba));
    QCOMPARE(transcriptFile::freePath(dir.path(), u"Ann"_s), dir.filePath(u"Quillo - Ann (2).txt"_s));
    QVERIFY(transcriptFile::writeAtomically(dir.filePath(u"Quillo - Ann (2).txt"_s), "2"_ba));
    QCOMPARE(transcriptFile::freePath(dir.path(), u"Ann"_s), dir.filePath(u"Quillo - Ann (3).txt"_s));
    QVERIFY(dir.mkdir(u"Quillo - Ann (3).txt"_s));  // a folder takes a name too
    QCOMPARE(transcriptFile::freePath(dir.path(), u"Ann"_s), dir.filePath(u"Quillo - Ann (4).txt"_s));
    QVERIFY(QFile::remove(dir.filePath(u"Quillo - Ann (2).txt"_s)));
    QCOMPARE(transcriptFile::freePath(dir.path(), u"Ann"_s), dir.filePath(u"Quillo - Ann (2).txt"_s));
}

void TestTranscriptFile::writesTheBytes()
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(u"Quillo - Café.txt"_s);
    QVERIFY(transcriptFile::writeAtomically(path, u"Quillo Export · iMessage · Café\n😀\n"_s.toUtf8()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "Quillo Export \xc2\xb7 iMessage \xc2\xb7 Caf\xc3\xa9\n\xf0\x9f\x98\x80\n"_ba);
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { u"Quillo - Café.txt"_s });
}

void TestTranscriptFile::failedWriteLeavesNothing()
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    // A folder with something in it stands where the file should go, so the final rename fails.
    QVERIFY(dir.mkpath(u"Quillo - Ann.txt/inside"_s));
    QVERIFY(!transcriptFile::writeAtomically(dir.filePath(u"Quillo - Ann.txt"_s), "text"_ba));
    QCOMPARE(
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList { u"Quillo - Ann.txt"_s });
    QVERIFY(!transcriptFile::writeAtomically(dir.filePath(u"missing/Quillo - Ann.txt"_s), "text"_ba));
}

void TestTranscriptFile::unwritableFolderLeavesNothing()
{
    QTemporaryDir folder;
    const QString readOnly = QDir(folder.path()).filePath(u"read-only"_s);
    QVERIFY(QDir().mkdir(readOnly));
    quillo::testing::giveToUnprivilegedUser(readOnly);
    QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const bool refused = quillo::testing::asUnprivilegedUser({ readOnly + u"/x"_s },
        [&] { return !transcriptFile::writeAtomically(QDir(readOnly).filePath(u"Quillo - Ann.txt"_s), "text"_ba); });
    QVERIFY(refused);
    QVERIFY(QDir(readOnly).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

QTEST_GUILESS_MAIN(TestTranscriptFile)
#include "TestTranscriptFile.moc"
