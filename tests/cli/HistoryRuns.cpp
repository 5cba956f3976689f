/*
 * Gives the end-to-end tests on a live history their common ground: a fixed environment, a run of
 * the command, a sample history and the transcript expected from it. The fixture empties the home
 * folder before each test, the test writes the history and runs the command, and the fixture then
 * checks that no snapshot remains. The functions share state only through the home folder on disk.
 */
#include "tests/cli/HistoryRuns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include "model/SenderName.h"
#include "platform/xdg/XdgUserSession.h"
#include "tests/support/SnapshotFolders.h"
#include "tools/HistoryWriter.h"

using namespace Qt::StringLiterals;
using quillo::tools::HistoryWriter;

namespace quillo::testing::cli {

QString cliPath()
{
    return QStringLiteral(CLI_PATH);
}

QProcessEnvironment cliEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LANGUAGE"_s, u"en"_s);
    environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    environment.insert(u"TZ"_s, u"UTC"_s);
    return environment;
}

Outcome runCli(const QStringList& arguments, const QString& program)
{
    QProcess process;
    process.setProcessEnvironment(cliEnvironment());
    process.start(program, arguments);
    if (!process.waitForFinished(timeout)) {
        process.kill();
        process.waitForFinished();
        // A hung command gives the default Outcome, with code -1 and both texts empty, whatever it
        // had written.
        return {};
    }
    Outcome outcome;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() == QProcess::NormalExit) {
        outcome.code = process.exitCode();
    }
    return outcome;
}

SampleChats writeSampleHistory()
{
    HistoryWriter history(QDir::homePath());
    const qint64 annHandle = history.addHandle(ann);
    const qint64 bob = history.addHandle(u"bob@example.com"_s);
    const qint64 carl = history.addHandle(u"carl@example.com"_s);
    // The same number gets a second handle for SMS, and below a chat of its own, so that the
    // command has two chats to join into one conversation.
    const qint64 annSms = history.addHandle(ann, u"SMS"_s);
    SampleChats chats;
    chats.withAnn = history.addChat({ annHandle });
    chats.family = history.addChat({ annHandle, bob }, u"Family"_s);
    chats.withBob = history.addChat({ bob });
    chats.annBySms = history.addChat({ annSms }, QString(), u"SMS"_s);
    chats.cafe = history.addChat({ annHandle, carl }, u"Café"_s);
    // Dates count from the start of 2001 in UTC: 700000000 seconds is 8 March 2023, 20:26:40, as
    // annTranscript() has it. The Family message is dated in nanoseconds instead, so both forms
    // are read.
    history.addMessage({ .chat = chats.withAnn, .handle = annHandle, .date = 700000000, .text = u"hello"_s });
    history.addMessage({ .chat = chats.withAnn, .date = 700000001, .fromMe = true, .text = u"hi"_s });
    history.addMessage({ .chat = chats.withAnn, .handle = annHandle, .date = 700000002, .text = u"hello"_s });
    history.addMessage({ .chat = chats.family, .handle = bob, .date = 700000100250000000, .text = u"dinner?"_s });
    history.addMessage({ .chat = chats.withBob, .handle = bob, .date = 600000000, .text = u"old"_s });
    history.addMessage({ .chat = chats.annBySms, .handle = annSms, .date = 650000000, .text = u"sms"_s });
    history.addMessage({ .chat = chats.cafe, .handle = carl, .date = 500000000, .text = u"bonjour"_s });
    return chats;
}

QString annTranscript()
{
    // The sender of the user's own messages depends on the account that runs the test, so it is
    // worked out as the application would, not written down.
    const QString me = quillo::senderName(quillo::XdgUserSession().fullName());
    // The SMS comes first because lines go by date across both chats: 650000000 lies before
    // 700000000.
    return u"Quillo Export · iMessage · +33612345678\n"
           "[07/08/2021, 03:33:20] +33612345678: sms\n"
           "[08/03/2023, 20:26:40] +33612345678: hello\n"
           "[08/03/2023, 20:26:41] "_s
        + me
        + u": hi\n"
          "[08/03/2023, 20:26:42] +33612345678: hello\n"_s;
}

QString downloads()
{
    return QDir::home().filePath(u"Downloads"_s);
}

QString contents(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty text as a file with nothing in it.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QJsonValue parsed(const QString& json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        // Undefined keeps broken JSON apart from an empty result: "[" gives Undefined, while "[]"
        // gives an empty array.
        return QJsonValue::Undefined;
    }
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

void HistoryRunTest::initTestCase()
{
    QVERIFY2(QFileInfo(QStringLiteral(CLI_PATH)).isExecutable(), CLI_PATH);
}

void HistoryRunTest::init()
{
    // HOME must name a throwaway folder, since it is deleted whole; the mkpath below makes it
    // again along with Downloads.
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(downloads()));
}

void HistoryRunTest::cleanup()
{
    // QtTest calls this after failed tests too.
    QCOMPARE(snapshotFolders(), QStringList());
}

}  // namespace quillo::testing::cli
