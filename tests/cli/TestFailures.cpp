/*
 * Runs the command-line program against histories that are damaged, too big for the temporary
 * folder, or saved where nothing can be written, and checks its exit code, its output and what it
 * leaves on disk. Each test first writes its sample history, then starts the program as a separate
 * process and compares the outcome. Two tests run it through unshare, with a small tmpfs mounted
 * in a private mount namespace, so that a full or read-only file system is real yet touches
 * nothing outside. Where such a mount can't be made, they skip instead of failing.
 */
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <unistd.h>

#include "messages/ContactNames.h"
#include "messages/Messages.h"
#include "model/SenderName.h"
#include "platform/xdg/XdgUserSession.h"
#include "tests/cli/HistoryRuns.h"
#include "tests/support/PageDamage.h"
#include "tests/support/SnapshotFolders.h"
#include "tools/BackupWriter.h"
#include "tools/SampleBackup.h"
#include "tools/SampleHistory.h"

using namespace Qt::StringLiterals;
using quillo::testing::snapshotFolders;
using namespace quillo::testing::cli;

namespace {

// What a load of the sample backup in `folder` writes into its snapshot: the Manifest.db copy,
// then sms.db and the phone's book with their companions.
qint64 backupCopyBytes(const QString& folder)
{
    // QFileInfo gives a size of 0 for a file that doesn't exist, so a database without a -wal or
    // -shm companion needs no special case here.
    qint64 bytes = QFileInfo(folder + u"/Manifest.db"_s).size();
    for (const QString& path : { quillo::tools::messagesPath, quillo::tools::phoneBookPath }) {
        for (const QString& suffix : { QString(), u"-wal"_s, u"-shm"_s }) {
            // The file's id is made from the domain and the path with its suffix, so each
            // companion has an id of its own. The backup stores a file in a subfolder named after
            // the first two characters of its id.
            const QString id = quillo::tools::BackupWriter::fileId(quillo::tools::messagesDomain, path + suffix);
            bytes += QFileInfo(folder + u'/' + id.left(2) + u'/' + id).size();
        }
    }
    return bytes;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data only fills the table
// for the slot of the same name, which then runs once per row.
class TestFailures : public quillo::testing::cli::HistoryRunTest
{
    Q_OBJECT

private Q_SLOTS:
    void damagedHistoryIsReportedIncomplete_data();
    void damagedHistoryIsReportedIncomplete();
    void nextRunRemovesTheCopyOfAKilledOne();
    void refusesToFillTheTemporaryFolder_data();
    void refusesToFillTheTemporaryFolder();
    void saveSaysWhereAndWhyItFailed_data();
    void saveSaysWhereAndWhyItFailed();
};

void TestFailures::damagedHistoryIsReportedIncomplete_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("table");

    QTest::newRow("list, a page of messages damaged") << u"list"_s << u"message"_s;
    QTest::newRow("save, a page of attachments damaged") << u"save"_s << u"attachment"_s;
    QTest::newRow("print, a page of attachments damaged") << u"print"_s << u"attachment"_s;
}

// What could be read is still written, then standard error says that part is missing, and the
// command fails.
void TestFailures::damagedHistoryIsReportedIncomplete()
{
    QFETCH(QString, command);
    QFETCH(QString, table);

    quillo::tools::writeSampleHistory(QDir::homePath(), 7, 3000);
    // A result of zero would mean that no page was damaged, and the checks below would then say
    // nothing about damage.
    QVERIFY(quillo::testing::damageMiddlePage(quillo::MessagesDB::path(), table) > 0);
    // The conversation to save or print: the first whose transcript meets the damage.
    QString id;
    QByteArray transcript;
    {
        const quillo::ContactNames names(nullptr);
        const quillo::MessagesDB::Opened opened = quillo::MessagesDB::open();
        QVERIFY(opened.db);
        // The transcript is compared byte for byte with the program's output, so the user's own
        // messages need the same sender name here as in the run.
        const QString me = quillo::senderName(quillo::XdgUserSession().fullName());
        for (const quillo::Conversation& conversation : opened.db->conversations(names).conversations) {
            const quillo::Transcript exported = opened.db->exportTranscript(conversation, names, me);
            // The history is read here through the same library, after the damage, so the expected
            // text already lacks what can't be read. The enclosing block closes the database
            // before the program starts.
            if (!exported.complete) {
                id = conversation.id;
                transcript = exported.text;
                break;
            }
        }
    }
    // Only list can do without an id. For save and print, an empty one means that no transcript
    // met the damage.
    QVERIFY(command == u"list"_s || !id.isEmpty());

    const Outcome outcome = runCli(command == u"save"_s ? QStringList { command, u"--json"_s, id }
            : command == u"print"_s                     ? QStringList { command, id }
                                                        : QStringList { command });
    QCOMPARE(outcome.code, 1);
    QVERIFY2(outcome.err.contains(u"part of the history could not be read"_s), qUtf8Printable(outcome.err));
    if (command == u"print"_s) {
        QCOMPARE(outcome.out.toUtf8(), transcript);
    } else if (command == u"save"_s) {
        // value(0) gives an empty string when the folder is empty, so a save that wrote nothing
        // fails in the comparison below and not on an index out of range.
        const QString path = downloads() + u'/' + entries(downloads()).value(0);
        // The count is one less than the number of line ends in the transcript: 3,001 of them
        // would give 3,000. Without a date range asked for, both ends are null.
        QCOMPARE(parsed(outcome.out),
            QJsonValue(QJsonObject { { u"path"_s, path }, { u"count"_s, transcript.count('\n') - 1 },
                { u"complete"_s, false }, { u"from"_s, QJsonValue::Null }, { u"to"_s, QJsonValue::Null } }));
        QCOMPARE(contents(path).toUtf8(), transcript);
    }
}

void TestFailures::nextRunRemovesTheCopyOfAKilledOne()
{
    quillo::tools::writeSampleHistory(QDir::homePath(), 1, 20000);
    QProcess process;
    process.setProcessEnvironment(cliEnvironment());
    process.start(QStringLiteral(CLI_PATH), { u"list"_s });
    QString copy;
    // The wait ends once a snapshot folder holds a chat.db, which shows that the copy has begun.
    // If the time runs out first, copy stays empty and the check after the kill looks for /chat.db
    // and fails.
    for (const QDeadlineTimer deadline(timeout); copy.isEmpty() && !deadline.hasExpired();) {
        for (const QString& folder : snapshotFolders()) {
            if (QFileInfo::exists(QDir::temp().filePath(folder + u"/chat.db"_s))) {
                copy = QDir::temp().filePath(folder);
            }
        }
        // The pause is 200 microseconds, short enough to catch the run while it is still loading.
        QThread::usleep(200);
    }
    process.kill();
    QVERIFY(process.waitForFinished(timeout));
    // A run that had ended by itself before the kill would give NormalExit, and there would be no
    // abandoned copy to test.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QVERIFY2(QFileInfo::exists(copy + u"/chat.db"_s), "killed in the middle of its load, it leaves its copy");

    const Outcome next = runCli({ u"list"_s, u"--json"_s });
    QCOMPARE(next.code, 0);
    QVERIFY(!QFileInfo::exists(copy));
}

void TestFailures::refusesToFillTheTemporaryFolder_data()
{
    QTest::addColumn<bool>("backup");
    QTest::addColumn<qint64>("spare");
    QTest::addColumn<int>("code");

    // The file system holds 8 MiB, so the load must leave 5% of it, 419,430 bytes, free.
    QTest::newRow("room to spare") << false << qint64(1'000'000) << 0;
    QTest::newRow("short of the margin") << false << qint64(200'000) << 1;
    QTest::newRow("backup, room to spare") << true << qint64(1'000'000) << 0;
    // Short of the margin by less than the phone's address book (some 190 kB with its log and
    // index): refused only because the book counts too.
    QTest::newRow("backup, short by its address book") << true << qint64(319'430) << 1;
}

void TestFailures::refusesToFillTheTemporaryFolder()
{
    QFETCH(bool, backup);
    QFETCH(qint64, spare);
    QFETCH(int, code);

    writeSampleHistory();
    QStringList command { QStringLiteral(CLI_PATH), u"list"_s };
    qint64 copied = 0;
    if (backup) {
        const QString folder = QDir::home().filePath(u"Backup"_s);
        quillo::tools::writeSampleBackup(folder, 2000);
        copied = backupCopyBytes(folder);
        command << u"--backup"_s << folder;
    } else {
        for (const QString& name : { u"chat.db"_s, u"chat.db-wal"_s, u"chat.db-shm"_s }) {
            copied += QFileInfo(QDir::home().filePath(u"Library/Messages/"_s + name)).size();
        }
    }
    constexpr qint64 size = 8 << 20;
    // Once the snapshot is written, exactly spare bytes should remain. With 1,000,000 bytes to
    // copy and 200,000 to spare, the filler takes 8,388,608 - 1,200,000 = 7,188,608.
    const qint64 fill = size - copied - spare;
    const QString small = QDir::temp().filePath(u"small"_s);
    QVERIFY(QDir().mkpath(small));
    // A file system of its own, mounted in a mount namespace of the run's own, with `fill` bytes
    // taken; the command's snapshot goes there. Exit 99: the command left something behind.
    const QString script = uR"sh(set -eu
small=$1 fill=$2
shift 2
mount -t tmpfs -o size=8m,mode=0700 quillo-small "$small" || exit 98
fallocate -l "$fill" "$small/fill"
set +e
TMPDIR=$small "$@"
code=$?
rm "$small/fill"
[ -z "$(ls -A "$small")" ] || exit 99
exit $code)sh"_s;
    // Mounting needs privileges. Root has them already; another user gets them by becoming root
    // inside a new user namespace.
    QStringList isolated = ::geteuid() == 0 ? QStringList() : QStringList { u"--user"_s, u"--map-root-user"_s };
    // The sh after the script becomes its $0, so small and fill arrive as $1 and $2. After shift
    // 2, "$@" is the command to run.
    isolated << u"--mount"_s << u"sh"_s << u"-c"_s << script << u"sh"_s << small << QString::number(fill);
    // A trial with true goes through the same mount and filling, so a failure here comes from the
    // system and not from the program under test.
    if (runCli(isolated + QStringList { u"true"_s }, u"unshare"_s).code != 0) {
        QVERIFY(QDir(small).removeRecursively());
        QSKIP("no mount namespace of our own here: cannot make a small file system");
    }
    const Outcome outcome = runCli(isolated + command, u"unshare"_s);
    // The mount vanished with the namespace of the run, so here the folder is just an empty mount
    // point.
    QVERIFY(QDir(small).removeRecursively());
    QCOMPARE(outcome.code, code);
    if (code != 0) {
        // A refused load must print no partial list: the reason goes to standard error alone.
        QCOMPARE(outcome.out, QString());
        QVERIFY2(outcome.err.contains(u"Not enough room to copy the history."_s), qUtf8Printable(outcome.err));
    }
}

void TestFailures::saveSaysWhereAndWhyItFailed_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("said");
    QTest::newRow("a full disk") << u"full"_s
                                 << u"The disk of the folder “%1” is full. Free some space, then save again."_s;
    // Mounted read-only, the folder refuses root as well.
    QTest::newRow("a read-only folder") << u"read-only"_s
                                        << u"The folder “%1” is read-only: the conversation couldn’t be saved there."_s;
}

void TestFailures::saveSaysWhereAndWhyItFailed()
{
    QFETCH(QString, how);
    QFETCH(QString, said);

    writeSampleHistory();
    // A small file system of its own over Downloads, in a mount namespace of the run's own.
    const QString script = uR"sh(set -eu
downloads=$1 how=$2
shift 2
mount -t tmpfs -o size=1m quillo-downloads "$downloads" || exit 98
case $how in
full) cat /dev/zero > "$downloads/fill" 2>/dev/null || true ;;
read-only) mount -o remount,ro "$downloads" ;;
esac
exec "$@")sh"_s;
    QStringList isolated = ::geteuid() == 0 ? QStringList() : QStringList { u"--user"_s, u"--map-root-user"_s };
    isolated << u"--mount"_s << u"sh"_s << u"-c"_s << script << u"sh"_s << downloads() << how;
    // The trial and the real run each mount a new tmpfs, so nothing carries over from one to the
    // other.
    if (runCli(isolated + QStringList { u"true"_s }, u"unshare"_s).code != 0) {
        QSKIP("no mount namespace of our own here: cannot make a small file system");
    }
    const Outcome outcome
        = runCli(isolated + QStringList { QStringLiteral(CLI_PATH), u"save"_s, u"p:+33612345678"_s }, u"unshare"_s);
    QCOMPARE(outcome.code, 1);
    QCOMPARE(outcome.out, QString());
    // The whole of standard error is compared, so a second message or a missing line end would
    // fail too.
    QCOMPARE(outcome.err, said.arg(downloads()) + u'\n');
    // From outside the namespace this is the real folder under the mount, and it must have stayed
    // empty.
    QCOMPARE(entries(downloads()), QStringList());
}

QTEST_GUILESS_MAIN(TestFailures)
#include "TestFailures.moc"
