/*
 * Drives whole saves through a model: from a selected conversation in a small written history to
 * the transcript file in the user's folder, its name, its lines and the stage the model ends in.
 * init() rebuilds the home folder and the history before each test; loadedModel() brings a model
 * to its list and saveSelected() takes it through saving. The last two tests call save()
 * themselves, because they need other work to overlap with it.
 */
#include "model/Background.h"
#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tools/HistoryWriter.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using quillo::FakeUserSession;
using quillo::MemoryAddressBook;
using quillo::Model;
using quillo::tools::HistoryWriter;
using Case = quillo::Model::Stage::Case;

namespace {

constexpr int timeout = 20000;

QString contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Hidden entries are listed too, so a temporary file left beside a transcript makes a comparison
// fail. The order is by name.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class TestSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void withoutSelectionNothingHappens();
    void savesIntoDownloads();
    void numbersRepeatedSaves();
    void senderName_data();
    void senderName();
    void withoutDownloadsSavesIntoTheHome();
    void failedWriteIsAnError();
    void contactsAnswerDuringASave();
    void parallelSavesOfOneNameKeepEveryFile();

private:
    std::shared_ptr<Model> loadedModel();
    QString saveSelected(Model& model, int row = 0);

    std::shared_ptr<FakeUserSession> m_user;
};

void TestSave::initTestCase()
{
    qputenv("TZ", "UTC");
    // Gives the fallback sender name its French form, Moi, which senderName() expects.
    qputenv("LANGUAGE", "fr");
}

void TestSave::init()
{
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(QDir::home().filePath(u"Downloads"_s)));
    m_user = std::make_shared<FakeUserSession>();
    m_user->name = u"Jean Dupont"_s;
    m_user->downloads = QDir::home().filePath(u"Downloads"_s);
    m_user->home = QDir::homePath();

    HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    // The title holds three characters that a file name does not keep: the slash, the colon and
    // the question mark each become a hyphen, while the transcript's header keeps them.
    const qint64 chat = history.addChat({ ann }, u"A/B: notes?"_s);
    history.addMessage({ .chat = chat, .handle = ann, .date = 700000000, .text = u"hello"_s });
    history.addMessage({ .chat = chat, .date = 700000001, .fromMe = true, .text = u"hi"_s });
    history.addMessage({ .chat = chat, .handle = ann, .date = 700000002, .text = u"hello"_s });
    // Repeats the first message in date, sender and text, and is left out of the transcript. The
    // one at 700000002 has the same text but its own date and stays, so four stored messages give
    // a count of 3.
    history.addMessage({ .chat = chat, .handle = ann, .date = 700000000, .text = u"hello"_s });
}

void TestSave::cleanup()
{
    quillo::finishBackgroundWork();
}

std::shared_ptr<Model> TestSave::loadedModel()
{
    std::shared_ptr<Model> model = Model::create(std::make_shared<MemoryAddressBook>(), m_user);
    model->start();
    if (!QTest::qWaitFor([&] { return model->stage().is == Case::list; }, timeout)) {
        return nullptr;
    }
    return model;
}

// Saves the conversation in `row` and answers the saved file's path, empty on failure.
QString TestSave::saveSelected(Model& model, int row)
{
    model.setSelected(model.conversations().value(row));
    model.save();
    // The stage has to be saving as soon as save() returns; otherwise the wait would end at once
    // on the stage from before.
    if (model.stage().is != Case::saving
        || !QTest::qWaitFor([&] { return model.stage().is != Case::saving; }, timeout)) {
        return {};
    }
    return model.stage().is == Case::done ? model.stage().url.toLocalFile() : QString();
}

void TestSave::withoutSelectionNothingHappens()
{
    const std::shared_ptr<Model> model = loadedModel();
    QVERIFY(model);
    QSignalSpy spy(model.get(), &Model::objectWillChange);
    model->save();
    // Lets work that save() might have queued run before the notifications are counted.
    QTest::qWait(50);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(model->stage().is, Case::list);
    QVERIFY(entries(m_user->downloads).isEmpty());
}

void TestSave::savesIntoDownloads()
{
    const std::shared_ptr<Model> model = loadedModel();
    QVERIFY(model);
    const QString path = saveSelected(*model);
    QCOMPARE(path, m_user->downloads + u"/Quillo - A-B- notes-.txt"_s);
    QCOMPARE(model->stage().count, 3);
    QCOMPARE(contents(path),
        u"Quillo Export · iMessage · A/B: notes?\n"
        "[08/03/2023, 20:26:40] +33612345678: hello\n"
        "[08/03/2023, 20:26:41] Jean: hi\n"
        "[08/03/2023, 20:26:42] +33612345678: hello\n"_s);
    QCOMPARE(entries(m_user->downloads), QStringList { u"Quillo - A-B- notes-.txt"_s });
    QVERIFY(model->selected());
}

void TestSave::numbersRepeatedSaves()
{
    const std::shared_ptr<Model> model = loadedModel();
    QVERIFY(model);
    QCOMPARE(saveSelected(*model), m_user->downloads + u"/Quillo - A-B- notes-.txt"_s);
    QCOMPARE(saveSelected(*model), m_user->downloads + u"/Quillo - A-B- notes- (2).txt"_s);
    QCOMPARE(saveSelected(*model), m_user->downloads + u"/Quillo - A-B- notes- (3).txt"_s);
    // The lowest free number is taken: with (2) gone and (3) still there, the next save is (2)
    // again, not (4).
    QVERIFY(QFile::remove(m_user->downloads + u"/Quillo - A-B- notes- (2).txt"_s));
    QCOMPARE(saveSelected(*model), m_user->downloads + u"/Quillo - A-B- notes- (2).txt"_s);
}

void TestSave::senderName_data()
{
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("me");

    // The sender is the first piece of the full name between spaces, empty pieces skipped; a tab
    // does not split. A name that leaves no piece falls back to the translated word for me.
    QTest::newRow("first and last name") << u"Jean Dupont"_s << u"Jean"_s;
    QTest::newRow("leading spaces") << u"  Marie  Curie"_s << u"Marie"_s;
    QTest::newRow("only a tab splits nothing") << u"Jean\tDupont"_s << u"Jean\tDupont"_s;
    // A colon ends the sender in a transcript line, so one inside the name is replaced.
    QTest::newRow("colon becomes a space") << u"Jean:Luc"_s << u"Jean Luc"_s;
    QTest::newRow("empty name is me in French") << QString() << u"Moi"_s;
    QTest::newRow("spaces only") << u"   "_s << u"Moi"_s;
}

void TestSave::senderName()
{
    QFETCH(QString, fullName);
    QFETCH(QString, me);

    m_user->name = fullName;
    const std::shared_ptr<Model> model = loadedModel();
    QVERIFY(model);
    QVERIFY(contents(saveSelected(*model)).contains(u"] "_s + me + u": hi\n"_s));
}

void TestSave::withoutDownloadsSavesIntoTheHome()
{
    m_user->downloads.clear();
    const std::shared_ptr<Model> model = loadedModel();
    QVERIFY(model);
    QCOMPARE(saveSelected(*model), QDir::homePath() + u"/Quillo - A-B- notes-.txt"_s);
}

void TestSave::failedWriteIsAnError()
{
    // This folder is never created, and the save must not create it either.
    m_user->downloads = QDir::home().filePath(u"gone"_s);
    const std::shared_ptr<Model> model = loadedModel();
    QVERIFY(model);
    QVERIFY(saveSelected(*model).isEmpty());
    // No history failed to open: the stage names the folder and why it took nothing.
    QCOMPARE(model->stage(), Model::Stage::saveFailed({ m_user->downloads, quillo::SaveProblem::missing }));
    QVERIFY(!model->stage().reason);
    QVERIFY(!QFileInfo::exists(m_user->downloads));
}

void TestSave::contactsAnswerDuringASave()
{
    auto book = std::make_shared<MemoryAddressBook>();
    const std::shared_ptr<Model> model = Model::create(book, m_user);
    model->start();
    QVERIFY(QTest::qWaitFor([&] { return model->stage().is == Case::list; }, timeout));
    model->setSelected(model->conversations().value(0));
    model->save();
    model->askContacts();
    // The save and the load that the answer starts race; whichever ends last decides the stage.
    QTRY_COMPARE_WITH_TIMEOUT(book->reads(), 2, timeout);
    QTRY_VERIFY_WITH_TIMEOUT(model->stage().is == Case::list || model->stage().is == Case::done, timeout);
    // Checked by itself, since the stage may already be the list while the save is still writing.
    QTRY_COMPARE_WITH_TIMEOUT(entries(m_user->downloads), QStringList { u"Quillo - A-B- notes-.txt"_s }, timeout);
    QVERIFY(model->store());
}

// Many models save the same conversation into one folder at the same moment: each save gets a
// name of its own and every transcript is kept, private to the user.
void TestSave::parallelSavesOfOneNameKeepEveryFile()
{
    constexpr int saves = 24;
    std::vector<std::shared_ptr<Model>> models;
    for (int i = 0; i < saves; ++i) {
        // Each model is loaded and has its selection before the first save starts, so that the
        // saves overlap instead of following each other's loading.
        models.push_back(loadedModel());
        QVERIFY(models.back());
        models.back()->setSelected(models.back()->conversations().value(0));
    }
    for (const std::shared_ptr<Model>& model : models) {
        model->save();
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::none_of(models.begin(), models.end(), [](auto& m) { return m->stage().is == Case::saving; });
        },
        timeout));
    QStringList expected { u"Quillo - A-B- notes-.txt"_s };
    for (int n = 2; n <= saves; ++n) {
        expected.append(u"Quillo - A-B- notes- (%1).txt"_s.arg(n));
    }
    QStringList reported;
    for (const std::shared_ptr<Model>& model : models) {
        QCOMPARE(model->stage().is, Case::done);
        reported.append(model->stage().url.fileName());
    }
    // Which model gets which number is left to the race, so only the sets are compared. Sorted as
    // text, (10) comes before (2) and the plain name last, as a space sorts before a full stop;
    // entries() uses the same order.
    reported.sort();
    expected.sort();
    QCOMPARE(reported, expected);
    QCOMPARE(entries(m_user->downloads), expected);
    for (const QString& name : expected) {
        const QString path = QDir(m_user->downloads).filePath(name);
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask drops the file type and keeps the permission bits, set-user-ID and the like
        // included; 0600 is read and write for the owner alone.
        QCOMPARE(info.st_mode & 07777, 0600u);
        // The last two lines show that the file was written to its end.
        QVERIFY(contents(path).endsWith(u"Jean: hi\n[08/03/2023, 20:26:42] +33612345678: hello\n"_s));
    }
}

QTEST_GUILESS_MAIN(TestSave)
#include "TestSave.moc"
