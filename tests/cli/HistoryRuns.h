#pragma once

#include <QJsonValue>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the end-to-end tests of quillo-export-cli on a live history share: the runs of the command,
// the sample history they read and the fixture that gives each test an empty private home.
namespace quillo::testing::cli {

inline constexpr int timeout = 60000;  // only a hung command comes near it

inline const QString ann = QStringLiteral("+33612345678");

// What one run of the command left.
struct Outcome
{
    int code = -1;  // -1 when the command crashed or hung
    QString out;
    QString err;
};

// The built command.
QString cliPath();

// The test's private home, with English texts, the C locale and UTC.
QProcessEnvironment cliEnvironment();

// Runs `program` (the built command unless told) with `arguments` in the environment above.
Outcome runCli(const QStringList& arguments, const QString& program = cliPath());

struct SampleChats
{
    qint64 withAnn = 0;
    qint64 family = 0;
    qint64 withBob = 0;
    qint64 annBySms = 0;
    qint64 cafe = 0;
};

// Ann over iMessage and over SMS (one conversation of two chats), a group named Family, Bob, and a
// group named Café.
SampleChats writeSampleHistory();

// The transcript of Ann's conversation, as the application saves it.
QString annTranscript();

QString downloads();
QString contents(const QString& path);
QStringList entries(const QString& folder);
QJsonValue parsed(const QString& json);

// Each test starts in an empty private home with a Downloads folder, and leaves no snapshot of the
// history behind.
class HistoryRunTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
};

}  // namespace quillo::testing::cli
