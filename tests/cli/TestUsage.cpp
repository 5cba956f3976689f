/*
 * Checks how the command answers wrong arguments, missing or broken input, --version and --help.
 * One table drives the failures: each row gives the arguments, the state of the history to set up
 * first, the exit code and a piece of the error text. Two further tests offer contacts files that
 * would block or exhaust a careless reader. Failures must leave standard output empty in the
 * table's cases, and Downloads untouched.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

#include "tests/cli/HistoryRuns.h"

using namespace Qt::StringLiterals;
using namespace quillo::testing::cli;

namespace {

// The state of the history before the command runs: absent, the sample, or a chat.db that is not a
// database.
enum class History
{
    none,
    sample,
    unreadable,
};

}  // namespace

class TestUsage : public quillo::testing::cli::HistoryRunTest
{
    Q_OBJECT

private Q_SLOTS:
    void exitCodes_data();
    void exitCodes();
    void refusesAContactsFileThatIsAPipe();
    void refusesAContactsFileTooLongToRead();
    void tellsItsVersion();
    void helps();
};

void TestUsage::exitCodes_data()
{
    // The codes expected below are 2 for a mistake in the arguments or the contacts file, 3 for no
    // history, 4 for an id that no conversation has, and 1 for a history that does not open.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<History>("history");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QString id = u"p:+33612345678"_s;
    QTest::newRow("no command") << QStringList() << History::sample << 2 << u"No command given."_s;
    QTest::newRow("unknown command") << QStringList { u"show"_s } << History::sample << 2
                                     << u"Unknown command 'show'."_s;
    QTest::newRow("unknown option") << QStringList { u"list"_s, u"--fast"_s } << History::sample << 2
                                    << u"Unknown option 'fast'."_s;
    QTest::newRow("save without an id") << QStringList { u"save"_s } << History::sample << 2
                                        << u"The save command needs the id of a conversation."_s;
    QTest::newRow("print without an id") << QStringList { u"print"_s } << History::sample << 2
                                         << u"The print command needs the id of a conversation."_s;
    QTest::newRow("extra argument") << QStringList { u"print"_s, id, u"more"_s } << History::sample << 2
                                    << u"Unexpected argument 'more'."_s;
    // Here --json is a known option, yet print refuses it; list and save take it.
    QTest::newRow("print as json") << QStringList { u"print"_s, id, u"--json"_s } << History::sample << 2
                                   << u"--json"_s;
    QTest::newRow("no history") << QStringList { u"list"_s } << History::none << 3 << u"Bring your messages here\n"_s;
    QTest::newRow("no history to save from")
        << QStringList { u"save"_s, id } << History::none << 3 << u"in your home folder"_s;
    QTest::newRow("unknown id") << QStringList { u"save"_s, u"g:Nobody"_s } << History::sample << 4 << u"'g:Nobody'"_s;
    // A prefix with nothing after it counts as an unknown id, code 4, not as a missing argument,
    // code 2.
    QTest::newRow("unknown id to print") << QStringList { u"print"_s, u"p:"_s } << History::sample << 4 << u"'p:'"_s;
    QTest::newRow("unreadable store") << QStringList { u"list"_s } << History::unreadable << 1
                                      << u"Couldn’t open the history “%1”.\nIts database doesn’t open"_s.arg(
                                             QDir::home().filePath(u"Library/Messages/chat.db"_s));
    const QString missing = QDir::home().filePath(u"nowhere.vcf"_s);
    QTest::newRow("missing contacts file") << QStringList { u"list"_s, u"--contacts"_s,
        missing } << History::sample << 2 << u"quillo-export-cli: cannot read the contacts file '%1'."_s.arg(missing);
    // The options stand before the command's name here, so this row also covers that order.
    QTest::newRow("contacts file that is a folder") << QStringList { u"--contacts"_s, downloads(), u"print"_s, id }
                                                    << History::sample << 2 << u"'%1'"_s.arg(downloads());
    // Checked before anything is loaded, so before the history is found missing.
    QTest::newRow("missing contacts file, no history")
        << QStringList { u"list"_s, u"--contacts"_s, missing } << History::none << 2 << missing;
    // 2023 is no leap year, so the form is right but the day does not exist. This row and the ones
    // below have no history: code 2 instead of 3 shows that the arguments are checked first.
    QTest::newRow("a day that is not in the calendar")
        << QStringList { u"save"_s, id, u"--from"_s, u"2023-02-29"_s } << History::none << 2
        << u"The --from option needs a date of the calendar as YYYY-MM-DD, not '2023-02-29'."_s;
    QTest::newRow("a date in another form") << QStringList { u"print"_s, id, u"--to"_s, u"2023-3-8"_s } << History::none
                                            << 2 << u"--to option needs a date"_s;
    QTest::newRow("a date with a time") << QStringList { u"print"_s, id, u"--to=2023-03-08T10:00"_s } << History::none
                                        << 2 << u"--to option needs a date"_s;
    // Each date is valid by itself; only their order is wrong. The same day twice is allowed, as a
    // period of one day.
    QTest::newRow("from after to") << QStringList { u"print"_s, id, u"--from"_s, u"2023-03-09"_s, u"--to"_s,
        u"2023-03-08"_s } << History::none
                                   << 2 << u"The --from date comes after the --to date."_s;
    QTest::newRow("a period of the listing") << QStringList { u"list"_s, u"--from"_s, u"2023-03-09"_s } << History::none
                                             << 2 << u"The list command has no --from option."_s;
    // The complaint names the command and the option, so each command without periods needs its
    // own row.
    QTest::newRow("a period of the backups") << QStringList { u"backups"_s, u"--to"_s, u"2023-03-09"_s }
                                             << History::none << 2 << u"The backups command has no --to option."_s;
}

void TestUsage::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(History, history);
    QFETCH(int, code);
    QFETCH(QString, message);

    // For History::none nothing is written, so the command finds no history at all.
    if (history == History::sample) {
        writeSampleHistory();
    } else if (history == History::unreadable) {
        // A file that is no database passes the access test but does not open.
        QVERIFY(QDir().mkpath(QDir::home().filePath(u"Library/Messages"_s)));
        // The file is closed, and its 4500 bytes flushed, when this block ends, which is before
        // the command starts.
        QFile file(QDir::home().filePath(u"Library/Messages/chat.db"_s));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a database\n"_ba.repeated(300)) > 0);
    }
    const Outcome outcome = runCli(arguments);
    QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.out, QString());
    // The message is only a part of the error text, so the whole text is shown when it is not
    // found.
    QVERIFY2(outcome.err.contains(message), qUtf8Printable(outcome.err));
    QCOMPARE(entries(downloads()), QStringList());
}

// Opening a FIFO for reading waits for a writer: the command must answer without one.
void TestUsage::refusesAContactsFileThatIsAPipe()
{
    writeSampleHistory();
    const QString pipe = QDir::home().filePath(u"pipe.vcf"_s);
    // Mode 0600 lets the owner read the pipe, so the refusal cannot come from missing permissions.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const Outcome outcome = runCli({ u"list"_s, u"--contacts"_s, pipe });
    QCOMPARE(outcome.code, 2);
    QCOMPARE(outcome.err, u"quillo-export-cli: cannot read the contacts file '%1'.\n"_s.arg(pipe));
}

// A sparse file of 4 GB takes no room on disk; read whole, it would take 4 GB of memory.
void TestUsage::refusesAContactsFileTooLongToRead()
{
    writeSampleHistory();
    const QString huge = QDir::home().filePath(u"huge.vcf"_s);
    QFile file(huge);
    // The cast comes first because 4 << 30, which is 4294967296, does not fit a 32-bit int.
    // Resizing sets the length without writing any data.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(4) << 30));
    file.close();
    const Outcome outcome = runCli({ u"list"_s, u"--contacts"_s, huge });
    QCOMPARE(outcome.code, 2);
    // The complaint is the same line as for a pipe or a missing file, with only the path changed.
    QCOMPARE(outcome.err, u"quillo-export-cli: cannot read the contacts file '%1'.\n"_s.arg(huge));
}

void TestUsage::tellsItsVersion()
{
    // No history is written in this test: the version has to be told without one.
    const Outcome outcome = runCli({ u"--version"_s });
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    // The literals join into one UTF-16 string, which works only while PROJECT_VERSION is a plain
    // string literal and not a number or a variable.
    QCOMPARE(outcome.out, u"quillo-export-cli " PROJECT_VERSION "\n"_s);
}

void TestUsage::helps()
{
    const Outcome outcome = runCli({ u"--help"_s });
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    // Only these pieces are compared, so other help text can change freely. The first two are the
    // usage lines of save and print, where print has no --json; the third is the entry of the
    // option itself.
    QVERIFY2(outcome.out.contains(u"save ID [--from DATE] [--to DATE] [--json]"_s)
            && outcome.out.contains(u"print ID [--from DATE] [--to DATE]"_s)
            && outcome.out.contains(u"--from <DATE>"_s),
        qUtf8Printable(outcome.out));
}

QTEST_GUILESS_MAIN(TestUsage)
#include "TestUsage.moc"
