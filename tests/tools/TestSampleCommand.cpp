/*
 * Runs the sample history program as a separate process and judges it from outside, by its exit
 * code, its error output and the files it leaves. Each test slot has a _data slot that QTest calls
 * first, and the slot then runs once per row. Rows carry a placeholder word in place of a path,
 * since the temporary directory exists only once the row's run has made it. Nothing is shared
 * between rows, so each can run alone. In the rows, 0 is success, 1 a refusal to overwrite and 2
 * arguments that are not accepted.
 */
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestSampleCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exitsWithTheRightCode_data();
    void exitsWithTheRightCode();
    void writesBackups_data();
    void writesBackups();
};

void TestSampleCommand::exitsWithTheRightCode_data()
{
    QTest::addColumn<QStringList>("arguments");  // "HOME" stands for a fresh home directory
    QTest::addColumn<bool>("databaseBefore");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("macBooks");  // the Mac's Contacts databases written beside the history

    const QString home = QStringLiteral("HOME");
    QTest::newRow("writes a history") << QStringList { QStringLiteral("--home"), home, QStringLiteral("--messages"),
        QStringLiteral("60"), QStringLiteral("--seed"), QStringLiteral("3") }
                                      << false << 0 << true << 0;
    // The arguments are valid here; only the file already in place makes the run fail, hence 1 and
    // not the 2 of the bad command lines.
    QTest::newRow("keeps an existing database")
        << QStringList { QStringLiteral("--home"), home } << true << 1 << false << 0;
    QTest::newRow("help") << QStringList { QStringLiteral("--help") } << false << 0 << false << 0;
    QTest::newRow("no home") << QStringList { QStringLiteral("--messages"), QStringLiteral("60") } << false << 2
                             << false << 0;
    QTest::newRow("count not a number") << QStringList { QStringLiteral("--home"), home, QStringLiteral("--messages"),
        QStringLiteral("many") } << false
                                        << 2 << false << 0;
    QTest::newRow("no messages") << QStringList { QStringLiteral("--home"), home, QStringLiteral("--messages"),
        QStringLiteral("0") } << false
                                 << 2 << false << 0;
    QTest::newRow("negative seed") << QStringList { QStringLiteral("--home"), home, QStringLiteral("--seed"),
        QStringLiteral("-4") } << false
                                   << 2 << false << 0;
    QTest::newRow("unknown option") << QStringList { QStringLiteral("--home"), home, QStringLiteral("--colour") }
                                    << false << 2 << false << 0;
    // The databases come as a fixed 3 for these 20 people, which is the count the test looks for
    // under Application Support.
    QTest::newRow("with the Mac's address books") << QStringList { QStringLiteral("--home"), home,
        QStringLiteral("--messages"), QStringLiteral("60"), QStringLiteral("--mac-address-book"), QStringLiteral("20") }
                                                  << false << 0 << true << 3;
    QTest::newRow("people not a number") << QStringList { QStringLiteral("--home"), home,
        QStringLiteral("--mac-address-book"), QStringLiteral("some") }
                                         << false << 2 << false << 0;
    // Options that shape the history have to work together: 300 messages over 40 chats, with two
    // busiest chats, both groups, taking 0.4 of the messages.
    QTest::newRow("writes a shaped history") << QStringList { QStringLiteral("--home"), home,
        QStringLiteral("--messages"), QStringLiteral("300"), QStringLiteral("--chats"), QStringLiteral("40"),
        QStringLiteral("--busiest"), QStringLiteral("2"), QStringLiteral("--busiest-share"), QStringLiteral("0.4"),
        QStringLiteral("--busiest-groups"), QStringLiteral("--statistics"), QStringLiteral("full") }
                                             << false << 0 << true << 0;
    // The default history is 18 fixed chats and 40 more, as TestSampleHistory counts them, so 17
    // is the largest number that has to be refused.
    QTest::newRow("fewer chats than the fixed ones")
        << QStringList { QStringLiteral("--home"), home, QStringLiteral("--chats"), QStringLiteral("17") } << false << 2
        << false << 0;
    // A share of 1 would leave no message for the other chats, so the upper end of the range is
    // excluded.
    QTest::newRow("every message to the busiest")
        << QStringList { QStringLiteral("--home"), home, QStringLiteral("--busiest-share"), QStringLiteral("1") }
        << false << 2 << false << 0;
    QTest::newRow("unknown statistics") << QStringList { QStringLiteral("--home"), home, QStringLiteral("--statistics"),
        QStringLiteral("some") } << false
                                        << 2 << false << 0;
    QTest::newRow("stray argument") << QStringList { QStringLiteral("--home"), home, QStringLiteral("extra") } << false
                                    << 2 << false << 0;
}

void TestSampleCommand::exitsWithTheRightCode()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, databaseBefore);
    QFETCH(int, exitCode);
    QFETCH(bool, written);
    QFETCH(int, macBooks);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // QFETCH made a local copy, so the row itself keeps its placeholder. The match is
    // case-sensitive and leaves the option --home alone.
    arguments.replaceInStrings(QStringLiteral("HOME"), home.path());
    const QString database = home.filePath(QStringLiteral("Library/Messages/chat.db"));
    if (databaseBefore) {
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Library/Messages"))));
        // The file closes at the end of this block, which puts its bytes on disk before the
        // command starts.
        QFile file(database);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }

    QProcess command;
    command.start(QStringLiteral(QUILLO_SAMPLE_HISTORY), arguments);
    // False means a timeout after two minutes or a program that never started; the exit code would
    // tell nothing in either case.
    QVERIFY(command.waitForFinished(120'000));
    QCOMPARE(command.exitStatus(), QProcess::NormalExit);
    QCOMPARE(command.exitCode(), exitCode);
    if (exitCode != 0) {
        QVERIFY(!command.readAllStandardError().isEmpty());
    }
    // A finished history leaves its write-ahead log beside the database, so the log marks a
    // written history even in the row where chat.db was there before.
    QCOMPARE(QFile::exists(database + QStringLiteral("-wal")), written);
    // The databases may lie at different depths, so the search goes through subfolders. A missing
    // AddressBook folder yields no entries, which gives the 0 that most rows expect.
    QDirIterator books(home.filePath(QStringLiteral("Library/Application Support/AddressBook")),
        { QStringLiteral("AddressBook-v22.abcddb") }, QDir::Files, QDirIterator::Subdirectories);
    int found = 0;
    // Counting comes before next(), while hasNext() still vouches for one more entry, so the last
    // one is counted too.
    for (; books.hasNext(); books.next()) {
        ++found;
    }
    QCOMPARE(found, macBooks);
    // An exit code of 1 alone would not show that the old file survived; its content must be
    // unchanged.
    if (databaseBefore) {
        QFile file(database);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    }
}

void TestSampleCommand::writesBackups_data()
{
    QTest::addColumn<QStringList>("arguments");  // "DIR" stands for a folder in a fresh directory
    QTest::addColumn<int>("exitCode");
    const QString dir = QStringLiteral("DIR");
    QTest::newRow("a plain backup") << QStringList { QStringLiteral("--backup"), dir, QStringLiteral("--messages"),
        QStringLiteral("60") } << 0;
    // A low iteration count is enough to exercise the encrypted path and keeps the key derivation
    // short.
    QTest::newRow("an encrypted backup") << QStringList { QStringLiteral("--backup"), dir, QStringLiteral("--password"),
        QStringLiteral("p"), QStringLiteral("--iterations"), QStringLiteral("100"), QStringLiteral("--messages"),
        QStringLiteral("60") } << 0;
    // Both options name the same folder, so a run that obeyed either one would leave traces there.
    QTest::newRow("home and backup at once")
        << QStringList { QStringLiteral("--backup"), dir, QStringLiteral("--home"), dir } << 2;
    QTest::newRow("a password without a backup")
        << QStringList { QStringLiteral("--home"), dir, QStringLiteral("--password"), QStringLiteral("p") } << 2;
    QTest::newRow("no iterations") << QStringList { QStringLiteral("--backup"), dir, QStringLiteral("--password"),
        QStringLiteral("p"), QStringLiteral("--iterations"), QStringLiteral("0") }
                                   << 2;
}

void TestSampleCommand::writesBackups()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // The folder is only named, not created: the command has to make it, and a refused run can
    // leave it absent.
    const QString folder = scratch.filePath(QStringLiteral("backup"));
    arguments.replaceInStrings(QStringLiteral("DIR"), folder);
    QProcess command;
    command.start(QStringLiteral(QUILLO_SAMPLE_HISTORY), arguments);
    QVERIFY(command.waitForFinished(120'000));
    QCOMPARE(command.exitCode(), exitCode);
    // Takes files directly in the folder, sorted by name, so the expected list must stay in
    // alphabetical order. A folder that does not exist gives an empty list.
    const QStringList written = QDir(folder).entryList(QDir::Files);
    if (exitCode == 0) {
        QCOMPARE(written,
            QStringList({ QStringLiteral("Info.plist"), QStringLiteral("Manifest.db"), QStringLiteral("Manifest.plist"),
                QStringLiteral("Status.plist") }));
        // Backed-up content sits one level down, in a subfolder named after the first two
        // characters of the file's name, and so is not in the list above.
        QVERIFY(QFile::exists(folder + QStringLiteral("/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28")));
    } else {
        QVERIFY(written.isEmpty());
        QVERIFY(!command.readAllStandardError().isEmpty());
    }
}

// No test needs a window, so a core application suffices. The moc include below has to stay,
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSampleCommand)
#include "TestSampleCommand.moc"
