/*
 * Builds the screen shown once a transcript is saved and checks its texts, its layout and what its
 * buttons do. `makeView` puts the model into the done stage and hands that stage to a new view,
 * along with a fake workspace that records requests as strings in the order they come. Tests find
 * widgets by object name, click or type, and then compare the recorded requests and the model's
 * state. Language and locale are fixed once for the whole run, since the wording and the digit
 * grouping depend on them, while the model and the record start afresh for each test.
 */
#include <memory>

#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <unicode/locid.h>

#include "l10n/L10n.h"
#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/Child.h"
#include "ui/BigButton.h"
#include "ui/DoneView.h"

using namespace Qt::StringLiterals;
using quillo::BigButton;
using quillo::Conversation;
using quillo::DoneView;
using quillo::FakeWorkspace;
using quillo::Model;
namespace L = quillo::L;
using Case = quillo::Model::Stage::Case;

namespace {

using quillo::testing::child;

// Only puts a path together under the home folder and creates no file. `folder` may hold several
// levels, as in "download/Documents".
QString transcriptIn(const QString& folder)
{
    return QDir(QDir::home().filePath(folder)).filePath(u"Quillo - Ann Lee.txt"_s);
}

}  // namespace

class TestDoneView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void headingFollowsTheFolder_data();
    void headingFollowsTheFolder();
    void namesTheHomeFolderWithoutDownloads();
    void showsTheFileNameOnly();
    void countIsGrouped_data();
    void countIsGrouped();
    void incompleteTranscriptSaysSo_data();
    void incompleteTranscriptSaysSo();
    void sizes();
    void importOpensTheSiteThenTheFile();
    void finderOnlyShowsTheFile();
    void anotherGoesBackToTheList_data();
    void anotherGoesBackToTheList();
    void tabReachesEveryButton();

private:
    // An empty `downloads` stands for a system on which no Downloads folder was found.
    std::unique_ptr<DoneView> makeView(
        const QString& path, qint64 count = 12, const QString& downloads = {}, bool complete = true);

    // The view works on this model and on the workspace below, so both must outlive it. They do,
    // as each view is local to its test.
    std::shared_ptr<Model> m_model;
    FakeWorkspace m_workspace;
};

void TestDoneView::initTestCase()
{
    // Has to be set before the first text is looked up. It changes the environment of this process
    // only.
    qputenv("LANGUAGE", "en");
    // ICU functions do nothing when handed a status that already holds an error, so it must start
    // at zero.
    UErrorCode status = U_ZERO_ERROR;
    // The US locale groups digits with commas, which the rows of `countIsGrouped` expect.
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    QVERIFY(U_SUCCESS(status));
}

void TestDoneView::init()
{
    // QTest runs this before every test and every data row, while the workspace object lives
    // through all of them and would otherwise carry requests over.
    m_workspace.requests.clear();
    m_model = Model::create(std::make_shared<quillo::MemoryAddressBook>(), std::make_shared<quillo::FakeUserSession>());
}

std::unique_ptr<DoneView> TestDoneView::makeView(
    const QString& path, qint64 count, const QString& downloads, bool complete)
{
    // The stage is set first and then read back, so the view and the model agree on where the app
    // is when a button is pressed.
    m_model->setStage(Model::Stage::done(QUrl::fromLocalFile(path), count, complete));
    return std::make_unique<DoneView>(*m_model, m_workspace, m_model->stage(), downloads);
}

void TestDoneView::headingFollowsTheFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("isDownloadFolder");
    QTest::addColumn<QString>("heading");
    QTest::newRow("Downloads") << u"Downloads"_s << true << u"Saved to Downloads!"_s;
    // The folder's name alone is enough, in any case and inside a longer name, even when the
    // system's download folder is elsewhere.
    QTest::newRow("lower case, not the download folder") << u"downloads"_s << false << u"Saved to Downloads!"_s;
    QTest::newRow("inside a longer name") << u"My Download Stuff"_s << false << u"Saved to Downloads!"_s;
    // Here the name says nothing in English, so the heading has to come from the path being the
    // download folder. The next row has the same name without that match and gets the plain
    // heading.
    QTest::newRow("translated download folder") << u"Téléchargements"_s << true << u"Saved to Downloads!"_s;
    QTest::newRow("translated name, another folder") << u"Téléchargements"_s << false << u"Saved!"_s;
    QTest::newRow("Documents") << u"Documents"_s << false << u"Saved!"_s;
    // Only the folder that directly holds the file counts, not one further up.
    QTest::newRow("the name of the home above") << u"download/Documents"_s << false << u"Saved!"_s;
}

void TestDoneView::headingFollowsTheFolder()
{
    QFETCH(QString, folder);
    QFETCH(bool, isDownloadFolder);
    QFETCH(QString, heading);
    // For the other rows the download folder is "Dl", which matches none of the folders above, so
    // only the name can decide.
    const QString downloads = isDownloadFolder ? QDir::home().filePath(folder) : QDir::home().filePath(u"Dl"_s);
    const std::unique_ptr<DoneView> view = makeView(transcriptIn(folder), 3, downloads);
    QCOMPARE(child<QLabel>(*view, u"doneTitle"_s)->text(), heading);
}

void TestDoneView::namesTheHomeFolderWithoutDownloads()
{
    // Without a Downloads folder the save went into the home folder, which the screen names.
    const QString home = QDir::homePath();
    // Leaves out the downloads argument, which is the case of no Downloads folder.
    const std::unique_ptr<DoneView> inHome = makeView(home + u"/Quillo - Ann Lee.txt"_s);
    QCOMPARE(child<QLabel>(*inHome, u"doneTitle"_s)->text(), u"Saved!"_s);
    QCOMPARE(child<QLabel>(*inHome, u"doneHome"_s)->text(),
        u"No Downloads folder was found: the file is in your home folder, “"_s + home + u"”."_s);
    // With one, nothing more is said, wherever the file is.
    const std::unique_ptr<DoneView> elsewhere = makeView(transcriptIn(u"Documents"_s), 3, home + u"/Dl"_s);
    // Uses findChild itself because a missing label is the expected result: it is not created at
    // all, rather than hidden.
    QVERIFY(elsewhere->findChild<QLabel*>(u"doneHome"_s) == nullptr);
}

void TestDoneView::showsTheFileNameOnly()
{
    const std::unique_ptr<DoneView> view = makeView(transcriptIn(u"Downloads"_s));
    QCOMPARE(child<QLabel>(*view, u"fileName"_s)->text(), u"Quillo - Ann Lee.txt"_s);
}

void TestDoneView::countIsGrouped_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("body");
    // Each row holds just the start of the text; the test checks the rest against the translation.
    QTest::newRow("none") << qint64(0) << u"0 messages. Now drop this file on "_s;
    QTest::newRow("one") << qint64(1) << u"1 messages. Now drop this file on "_s;
    QTest::newRow("thousands") << qint64(1234) << u"1,234 messages. Now drop this file on "_s;
    QTest::newRow("millions") << qint64(2500000) << u"2,500,000 messages. Now drop this file on "_s;
}

void TestDoneView::countIsGrouped()
{
    QFETCH(qint64, count);
    QFETCH(QString, body);
    const std::unique_ptr<DoneView> view = makeView(transcriptIn(u"Downloads"_s), count);
    const QString shown = child<QLabel>(*view, u"doneBody"_s)->text();
    QVERIFY2(shown.startsWith(body), qPrintable(shown));
    // The first word of the row is the grouped number, "1,234" for 1234. Putting it into the
    // translated text gives the whole sentence to compare with.
    QCOMPARE(shown, L::t(u"done.body"_s, { body.section(u' ', 0, 0) }));
}

void TestDoneView::incompleteTranscriptSaysSo_data()
{
    QTest::addColumn<bool>("complete");
    QTest::newRow("complete: no word of it") << true;
    QTest::newRow("incomplete: one line under the count") << false;
}

void TestDoneView::incompleteTranscriptSaysSo()
{
    QFETCH(bool, complete);
    const std::unique_ptr<DoneView> view = makeView(transcriptIn(u"Downloads"_s), 40, {}, complete);
    const auto* line = view->findChild<QLabel*>(u"doneIncomplete"_s);
    // The label has to be absent when the transcript is complete and present when it is not, so
    // one comparison covers both rows.
    QCOMPARE(line == nullptr, complete);
    if (line != nullptr) {
        QCOMPARE(line->text(), u"Part of the history couldn’t be read: some messages may be missing."_s);
        // The next index in the layout means directly below the count, with nothing in between.
        QCOMPARE(view->layout()->indexOf(line), view->layout()->indexOf(child<QLabel>(*view, u"doneBody"_s)) + 1);
    }
}

void TestDoneView::sizes()
{
    const std::unique_ptr<DoneView> view = makeView(transcriptIn(u"Downloads"_s));
    // The layout figures below follow from this size: buttons are 560 - 2 * 26 = 508 wide, and the
    // last one ends at 560 - 26 = 534.
    view->resize(560, 560);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QCOMPARE(child<QLabel>(*view, u"doneIcon"_s)->size(), QSize(54, 54));
    QCOMPARE(child<QLabel>(*view, u"doneTitle"_s)->font().pointSizeF(), 24 * 0.75);
    QCOMPARE(child<QLabel>(*view, u"doneTitle"_s)->font().weight(), QFont::DemiBold);
    const QFont file = child<QLabel>(*view, u"fileName"_s)->font();
    QCOMPARE(file.pointSizeF(), 13 * 0.75);
    // Monospaced as the reader sees it: letters of any width take the same room. (Qt misreads
    // some monospaced faces, Noto Sans Mono among them, as not fixed-pitch.)
    QCOMPARE(file.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    // In a proportional face eight narrow letters would take far less room than eight wide ones.
    QCOMPARE(QFontMetrics(file).horizontalAdvance(u"iiiiiiii"_s), QFontMetrics(file).horizontalAdvance(u"MMMMMMMM"_s));
    QCOMPARE(child<QLabel>(*view, u"doneBody"_s)->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    auto* upload = child<BigButton>(*view, u"importButton"_s);
    auto* finder = child<BigButton>(*view, u"finderButton"_s);
    auto* another = child<QPushButton>(*view, u"anotherButton"_s);
    QVERIFY(upload->isPrimary());
    QVERIFY(!finder->isPrimary());
    QCOMPARE(upload->width(), 560 - 2 * 26);
    // QRect's bottom() is the last row inside, one less than y plus height, hence the extra 1. A
    // button at 100 with a height of 42 has its bottom at 141, so the next one starts at 158 for a
    // gap of 16.
    QCOMPARE(finder->y() - upload->geometry().bottom() - 1, 16);
    QCOMPARE(another->geometry().bottom() + 1, 560 - 26);
    QVERIFY(another->isFlat());
    QVERIFY(another->width() < upload->width());
    QCOMPARE(another->geometry().center().x(), upload->geometry().center().x());
    auto* icon = child<QLabel>(*view, u"doneIcon"_s);
    // One pixel of slack, because positions and centres are rounded to whole pixels.
    QVERIFY(qAbs(icon->geometry().center().x() - upload->geometry().center().x()) <= 1);
}

void TestDoneView::importOpensTheSiteThenTheFile()
{
    const QString path = transcriptIn(u"Downloads"_s);
    const std::unique_ptr<DoneView> view = makeView(path);
    // Created after the view, so the stage change made by `makeView` is not counted.
    const QSignalSpy changes(m_model.get(), &Model::objectWillChange);
    QTest::mouseClick(child<BigButton>(*view, u"importButton"_s), Qt::LeftButton);
    // Comparing the whole list fixes the order, site first and file second, and rules out any
    // further request.
    QCOMPARE(m_workspace.requests, (QStringList { u"open "_s + L::site(), u"show "_s + path }));
    QVERIFY(L::site().startsWith(u"https://"_s));
    // The click leaves the model alone, so the app stays on this screen.
    QCOMPARE(changes.count(), 0);
}

void TestDoneView::finderOnlyShowsTheFile()
{
    const QString path = transcriptIn(u"Documents"_s);
    const std::unique_ptr<DoneView> view = makeView(path);
    const QSignalSpy changes(m_model.get(), &Model::objectWillChange);
    QTest::mouseClick(child<BigButton>(*view, u"finderButton"_s), Qt::LeftButton);
    // A single entry: the site is not opened from here.
    QCOMPARE(m_workspace.requests, QStringList { u"show "_s + path });
    QCOMPARE(changes.count(), 0);
}

void TestDoneView::anotherGoesBackToTheList_data()
{
    QTest::addColumn<int>("key");  // pressed on the button with the focus; none for a click
    QTest::newRow("click") << 0;
    QTest::newRow("Return") << static_cast<int>(Qt::Key_Return);
    QTest::newRow("Escape anywhere") << static_cast<int>(Qt::Key_Escape);
}

void TestDoneView::anotherGoesBackToTheList()
{
    QFETCH(int, key);
    const Conversation ann { .id = u"ann"_s, .chatIds = { 1 }, .title = u"Ann Lee"_s, .count = 12 };
    // Query and selection are set beforehand to show that going back keeps them.
    m_model->setQuery(u"ann"_s);
    m_model->setSelected(ann);
    const std::unique_ptr<DoneView> view = makeView(transcriptIn(u"Downloads"_s));
    auto* another = child<QPushButton>(*view, u"anotherButton"_s);
    // A click is sent straight to the button and works without showing the view. Keys depend on
    // the focus, so the other rows need an active window first.
    if (key == 0) {
        QTest::mouseClick(another, Qt::LeftButton);
    } else {
        view->show();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        // Escape works from the button the screen gives the focus to, Return on the link itself.
        QWidget* focused = key == Qt::Key_Escape ? child<QWidget>(*view, u"importButton"_s) : another;
        focused->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focused, Qt::Key(key));
    }
    QCOMPARE(m_model->stage(), Model::Stage { Case::list });
    QCOMPARE(m_model->query(), u"ann"_s);
    QVERIFY(m_model->selected());
    QCOMPARE(m_model->selected()->id, u"ann"_s);
    // Going back must neither open the site nor show the file.
    QVERIFY(m_workspace.requests.isEmpty());
}

void TestDoneView::tabReachesEveryButton()
{
    const std::unique_ptr<DoneView> view = makeView(transcriptIn(u"Downloads"_s));
    view->show();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    QSet<QString> reached;
    // Six presses go round three buttons twice, so a focus that stuck on one of them or left the
    // ring would show.
    for (int i = 0; i < 6; ++i) {
        // Keys go to whichever widget has the focus, or to the view itself while none has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view.get(), Qt::Key_Tab);
        if (QWidget* focused = QApplication::focusWidget()) {
            reached.insert(focused->objectName());
        }
    }
    // Equality works both ways: every button was reached, and Tab stopped on nothing else. The
    // order of the stops is not compared.
    QCOMPARE(reached, (QSet<QString> { u"importButton"_s, u"finderButton"_s, u"anotherButton"_s }));
    QCOMPARE(child<QPushButton>(*view, u"anotherButton"_s)->accessibleName(), L::t(u"done.another"_s));
}

QTEST_MAIN(TestDoneView)
#include "TestDoneView.moc"
