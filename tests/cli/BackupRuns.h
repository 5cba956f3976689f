#pragma once

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include "tools/HistoryWriter.h"

// What the tests of quillo-export-cli on iPhone backups share: the runs of the built command and
// the history they read.
namespace quillo::testing {

inline constexpr int timeout = 60000;  // only a hung command comes near it

struct Outcome
{
    int code = -1;  // -1 when the command crashed or hung
    QByteArray out;
    QString err;
};

// Runs the built command in the test's private home, with English texts, the C locale and UTC, in
// a session of its own: without a controlling terminal, so no password can be asked for on one.
// `input` is standard input, closed after it unless `keepInputOpen`.
inline Outcome runCli(const QStringList& arguments, const QByteArray& input = {}, bool keepInputOpen = false)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(QStringLiteral(CLI_PATH), arguments);
    process.write(input);
    if (!keepInputOpen) {
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(timeout)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    Outcome outcome;
    outcome.out = process.readAllStandardOutput();
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() == QProcess::NormalExit) {
        outcome.code = process.exitCode();
    }
    return outcome;
}

inline QString downloads()
{
    return QDir::home().filePath(QStringLiteral("Downloads"));
}

inline QString liveHistory()
{
    return QDir::home().filePath(QStringLiteral("Library/Messages/chat.db"));
}

// Where idevicebackup2 was told to write, and the backup it made there.
inline QString backupRoot()
{
    return QDir::home().filePath(QStringLiteral("phone-backup"));
}

inline QString backupFolder()
{
    return backupRoot() + QStringLiteral("/00008110-001A2C3E0E12801E");
}

inline QString backupsFolder()
{
    return QDir::home().filePath(QStringLiteral("Library/Application Support/MobileSync/Backup"));
}

// Ann over iMessage and Bob in a group named Family, the last message only in the log.
inline void writeHistory()
{
    tools::HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(QStringLiteral("+33612345678"));
    const qint64 bob = history.addHandle(QStringLiteral("bob@example.com"));
    const qint64 withAnn = history.addChat({ ann });
    const qint64 family = history.addChat({ ann, bob }, QStringLiteral("Family"));
    history.addMessage({ .chat = withAnn, .handle = ann, .date = 700000000000000000, .text = QStringLiteral("hello") });
    history.addMessage(
        { .chat = family, .handle = bob, .date = 700000100000000000, .text = QStringLiteral("dinner?") });
    history.startWalTail();
    history.addMessage({ .chat = withAnn, .handle = ann, .date = 700000200000000000, .text = QStringLiteral("late") });
}

inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace quillo::testing
