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
};

void TestSampleCommand::exitsWithTheRightCode_data()
{
    QTest::addColumn<QStringList>("arguments");  // "HOME" stands for a fresh home directory
    QTest::addColumn<bool>("databaseBefore");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("written");

    const QString home = QStringLiteral("HOME");
    QTest::newRow("writes a history") << QStringList { QStringLiteral("--home"), home, QStringLiteral("--messages"),
        QStringLiteral("60"), QStringLiteral("--seed"), QStringLiteral("3") }
                                      << false << 0 << true;
    QTest::newRow("keeps an existing database") << QStringList { QStringLiteral("--home"), home } << true << 1 << false;
    QTest::newRow("help") << QStringList { QStringLiteral("--help") } << false << 0 << false;
    QTest::newRow("no home") << QStringList { QStringLiteral("--messages"), QStringLiteral("60") } << false << 2
                             << false;
    QTest::newRow("count not a number") << QStringList { QStringLiteral("--home"), home, QStringLiteral("--messages"),
        QStringLiteral("many") } << false
                                        << 2 << false;
    QTest::newRow("no messages") << QStringList { QStringLiteral("--home"), home, QStringLiteral("--messages"),
        QStringLiteral("0") } << false
                                 << 2 << false;
    QTest::newRow("negative seed") << QStringList { QStringLiteral("--home"), home, QStringLiteral("--seed"),
        QStringLiteral("-4") } << false
                                   << 2 << false;
    QTest::newRow("unknown option") << QStringList { QStringLiteral("--home"), home, QStringLiteral("--colour") }
                                    << false << 2 << false;
    QTest::newRow("stray argument") << QStringList { QStringLiteral("--home"), home, QStringLiteral("extra") } << false
                                    << 2 << false;
}

void TestSampleCommand::exitsWithTheRightCode()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, databaseBefore);
    QFETCH(int, exitCode);
    QFETCH(bool, written);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    arguments.replaceInStrings(QStringLiteral("HOME"), home.path());
    const QString database = home.filePath(QStringLiteral("Library/Messages/chat.db"));
    if (databaseBefore) {
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Library/Messages"))));
        QFile file(database);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }

    QProcess command;
    command.start(QStringLiteral(QUILLO_SAMPLE_HISTORY), arguments);
    QVERIFY(command.waitForFinished(120'000));
    QCOMPARE(command.exitStatus(), QProcess::NormalExit);
    QCOMPARE(command.exitCode(), exitCode);
    if (exitCode != 0) {
        QVERIFY(!command.readAllStandardError().isEmpty());
    }
    QCOMPARE(QFile::exists(database + QStringLiteral("-wal")), written);
    if (databaseBefore) {
        QFile file(database);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    }
}

QTEST_GUILESS_MAIN(TestSampleCommand)
#include "TestSampleCommand.moc"
