/*
 * Tests how a transcript becomes a file: baseName() makes a conversation title fit for a file
 * name, and write() puts the bytes into a folder under the first free numbered name. write()
 * answers either the path it used or the problem that stopped it, and Written holds both for one
 * comparison. The tests also look at the folder afterwards, since a refused write must leave
 * nothing behind and a successful one must not touch what stood there.
 */
#include "model/TranscriptFile.h"
#include "tests/support/FullFileSystem.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <variant>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
namespace transcriptFile = quillo::transcriptFile;
using quillo::SaveProblem;
using Written = std::variant<QString, SaveProblem>;

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class TestTranscriptFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void baseNames_data();
    void baseNames();
    void numbersTakenNames();
    void nothingStandingIsReplaced_data();
    void nothingStandingIsReplaced();
    void writesTheBytesPrivately();
    void missingFolderLeavesNothing_data();
    void missingFolderLeavesNothing();
    void unwritableFolderLeavesNothing();
    void fullDiskLeavesNothing();
};

void TestTranscriptFile::baseNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("base");

    const QString family = u"👨‍👩‍👧‍👦"_s;  // 25 bytes of UTF-8, one character
    QTest::newRow("plain") << u"Ann Lee"_s << u"Ann Lee"_s;
    QTest::newRow("example") << u"A/B: notes?"_s << u"A-B- notes-"_s;
    // Replaced characters are not merged: the three slashes at the end give three hyphens, which
    // keeps the length of the title.
    QTest::newRow("all ten, each its own hyphen") << u"a/b:c\\d?e%f*g|h\"i<j>k///"_s << u"a-b-c-d-e-f-g-h-i-j-k---"_s;
    QTest::newRow("the rest unchanged") << u" .dots. and\u00A0spaces\u2028 "_s << u" .dots. and\u00A0spaces\u2028 "_s;
    QTest::newRow("line feed, tab and escape") << u"a\nb\tc\x1b]0;x\x07"_s << u"a-b-c-]0;x-"_s;
    // The _s literal carries its length, so the NUL is part of the title and gives the first
    // hyphen.
    QTest::newRow("NUL and the ends of C0") << u"\0a\x01\x1f"_s << u"-a--"_s;
    QTest::newRow("DEL and C1, each its own hyphen") << u"\x7f\u0080\u0085\u009b\u009f"_s << u"-----"_s;
    QTest::newRow("just past the controls") << u" ~\u00A0\u00A1"_s << u" ~\u00A0\u00A1"_s;
    QTest::newRow("bidirectional controls, each its own hyphen")
        << u"a\u202Eb\u202Ac\u2066d\u2069\u200E\u200F\u061Cexe.txt"_s << u"a-b-c-d----exe.txt"_s;
    // Neighbours of the replaced ranges: U+200D, for one, joins emoji and stands just before
    // U+200E, which is replaced.
    QTest::newRow("just past the bidirectional controls")
        << u"\u061B\u200D\u2029\u2065\u206A"_s << u"\u061B\u200D\u2029\u2065\u206A"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("exactly 60") << QString(60, u'x') << QString(60, u'x');
    QTest::newRow("61 cut to 60") << QString(61, u'x') << QString(60, u'x');
    // The limit of 60 counts characters as a reader sees them: e with its two accents is the 60th
    // and stays whole, the z is the 61st and goes. The result has 62 UTF-16 units.
    QTest::newRow("combining mark in 60th place kept whole")
        << QString(59, u'x') + u"e\u0301\u0301z"_s << QString(59, u'x') + u"e\u0301\u0301"_s;
    QTest::newRow("emoji sequence in 60th place kept whole")
        << QString(59, u'x') + u"👍🏽z"_s << QString(59, u'x') + u"👍🏽"_s;
    // 9 bytes of prefix and 16 of numbering leave 230 bytes: nine families.
    QTest::newRow("too many bytes for the file system") << family.repeated(60) << family.repeated(9);
    // Two bytes each make 120, well inside the 230, so the limit of 60 characters is the one that
    // counts here.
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
    QCOMPARE(transcriptFile::write(dir.path(), u"Ann"_s, "1"_ba), Written(dir.filePath(u"Quillo - Ann.txt"_s)));
    QCOMPARE(transcriptFile::write(dir.path(), u"Ann"_s, "2"_ba), Written(dir.filePath(u"Quillo - Ann (2).txt"_s)));
    QVERIFY(dir.mkdir(u"Quillo - Ann (3).txt"_s));  // a folder takes a name too
    QCOMPARE(transcriptFile::write(dir.path(), u"Ann"_s, "4"_ba), Written(dir.filePath(u"Quillo - Ann (4).txt"_s)));
    // With (2) free again and (4) taken, the search has to start from the lowest number, not go on
    // from the highest.
    QVERIFY(QFile::remove(dir.filePath(u"Quillo - Ann (2).txt"_s)));
    QCOMPARE(
        transcriptFile::write(dir.path(), u"Ann"_s, "2 again"_ba), Written(dir.filePath(u"Quillo - Ann (2).txt"_s)));
    QCOMPARE(contents(dir.filePath(u"Quillo - Ann.txt"_s)), "1"_ba);
    QCOMPARE(contents(dir.filePath(u"Quillo - Ann (4).txt"_s)), "4"_ba);
}

void TestTranscriptFile::nothingStandingIsReplaced_data()
{
    QTest::addColumn<QString>("standing");

    QTest::newRow("a file") << u"file"_s;
    QTest::newRow("a folder with something in it") << u"folder"_s;
    QTest::newRow("a dangling link") << u"dangling link"_s;
    QTest::newRow("a link to a file elsewhere") << u"link"_s;
}

// Whatever takes the plain name first stays as it is; the transcript gets the next number.
void TestTranscriptFile::nothingStandingIsReplaced()
{
    QFETCH(QString, standing);

    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QString taken = dir.filePath(u"Quillo - Ann.txt"_s);
    const QString elsewhere = dir.filePath(u"elsewhere"_s);
    // Made in each case, so that the count at the end is the same for all four.
    QVERIFY(QDir().mkpath(elsewhere));
    if (standing == u"file"_s) {
        QVERIFY(writeFile(taken, "theirs"_ba));
    } else if (standing == u"folder"_s) {
        QVERIFY(dir.mkpath(u"Quillo - Ann.txt/inside"_s));
    } else if (standing == u"dangling link"_s) {
        // An existence check that follows links reports this name as free, though the link
        // occupies it.
        QVERIFY(QFile::link(dir.filePath(u"nowhere"_s), taken));
    } else {
        QVERIFY(writeFile(elsewhere + u"/theirs"_s, "theirs"_ba));
        QVERIFY(QFile::link(elsewhere + u"/theirs"_s, taken));
    }
    const QFileInfo before(taken);

    QCOMPARE(transcriptFile::write(dir.path(), u"Ann"_s, "ours"_ba), Written(dir.filePath(u"Quillo - Ann (2).txt"_s)));
    QCOMPARE(contents(dir.filePath(u"Quillo - Ann (2).txt"_s)), "ours"_ba);
    const QFileInfo after(taken);
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isDir(), before.isDir());
    // For the link this reads the file it points to, so it also shows that the write did not go
    // through the link.
    if (standing == u"file"_s || standing == u"link"_s) {
        QCOMPARE(contents(taken), "theirs"_ba);
    }
    // The standing entry, elsewhere and the new transcript. QDir::System is needed to list a
    // dangling link.
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 3);
}

void TestTranscriptFile::writesTheBytesPrivately()
{
    QTemporaryDir folder;
    // With no umask, the mode found below is the one write() asked for, not one narrowed by the
    // process. It is put back before the first comparison, which can leave the function early.
    const mode_t previous = ::umask(0);
    const Written written
        = transcriptFile::write(folder.path(), u"Café"_s, u"Quillo Export · iMessage · Café\n😀\n"_s.toUtf8());
    ::umask(previous);
    QCOMPARE(written, Written(QDir(folder.path()).filePath(u"Quillo - Café.txt"_s)));
    const QString* path = std::get_if<QString>(&written);
    QCOMPARE(contents(*path), "Quillo Export \xc2\xb7 iMessage \xc2\xb7 Caf\xc3\xa9\n\xf0\x9f\x98\x80\n"_ba);
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { u"Quillo - Café.txt"_s });
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(*path).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, 0600u);
}

void TestTranscriptFile::missingFolderLeavesNothing_data()
{
    QTest::addColumn<bool>("fileInItsPlace");
    QTest::newRow("nothing there") << false;
    QTest::newRow("a file where the folder should be") << true;
}

void TestTranscriptFile::missingFolderLeavesNothing()
{
    QFETCH(bool, fileInItsPlace);
    QTemporaryDir folder;
    const QDir dir(folder.path());
    if (fileInItsPlace) {
        QVERIFY(writeFile(dir.filePath(u"missing"_s), "theirs"_ba));
    }
    // A plain file in the folder's place counts as missing too, and neither case creates the
    // folder.
    QCOMPARE(transcriptFile::write(dir.filePath(u"missing"_s), u"Ann"_s, "text"_ba), Written(SaveProblem::missing));
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
        fileInItsPlace ? 1 : 0);
}

void TestTranscriptFile::unwritableFolderLeavesNothing()
{
    QTemporaryDir folder;
    const QString readOnly = QDir(folder.path()).filePath(u"read-only"_s);
    QVERIFY(QDir().mkdir(readOnly));
    quillo::testing::giveToUnprivilegedUser(readOnly);
    // Reading and entering stay allowed, so only creating a file fails. The write runs as an
    // unprivileged user because root is not held back by these bits.
    QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const bool refused = quillo::testing::asUnprivilegedUser({ readOnly + u"/x"_s },
        [&] { return transcriptFile::write(readOnly, u"Ann"_s, "text"_ba) == Written(SaveProblem::denied); });
    QVERIFY(refused);
    QVERIFY(QDir(readOnly).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestTranscriptFile::fullDiskLeavesNothing()
{
    QTemporaryDir folder;
    // Empty when the small file system could not be made, which skips the test; otherwise the
    // callback's own answer. The folder is inspected inside the callback, while that file system
    // is in use.
    const std::optional<bool> full = quillo::testing::onSmallFileSystem(folder.path(), [&] {
        const QByteArray bigger(128 * 1024, 'x');  // twice the file system's room
        return transcriptFile::write(folder.path(), u"Ann"_s, bigger) == Written(SaveProblem::full)
            && QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    });
    if (!full) {
        QSKIP("no mount namespace of our own here: cannot make a small file system");
    }
    QVERIFY(*full);
}

QTEST_GUILESS_MAIN(TestTranscriptFile)
#include "TestTranscriptFile.moc"
