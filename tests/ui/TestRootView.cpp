#include <memory>
#include <tuple>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "l10n/L10n.h"
#include "model/Background.h"
#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/Child.h"
#include "tools/HistoryWriter.h"
#include "ui/RootView.h"
#include "ui/Spinner.h"

using namespace Qt::StringLiterals;
using quillo::ContactsAuthorization;
using quillo::FakeWorkspace;
using quillo::Model;
using quillo::RootView;
using quillo::tools::HistoryWriter;
namespace L = quillo::L;
using Case = quillo::Model::Stage::Case;

namespace {

constexpr int loadTimeout = 20000;
const QStringList screenNames { u"accessView"_s, u"loadingView"_s, u"listView"_s, u"doneView"_s, u"errorView"_s,
    u"passwordView"_s };

void writeHistory()
{
    HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    const qint64 chat = history.addChat({ ann });
    history.addMessage({ .chat = chat, .handle = ann, .date = 700000000, .text = u"bonjour"_s });
    history.finish();
}

using quillo::testing::child;

// The names of the screens that are on show; one at a time is expected.
QStringList shownScreens(QWidget& root)
{
    QStringList shown;
    for (const QString& name : screenNames) {
        const QWidget* screen = root.findChild<QWidget*>(name);
        if (screen != nullptr && screen->isVisible()) {
            shown.append(name);
        }
    }
    return shown;
}

}  // namespace

class TestRootView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void startsOnFirstShowOnly();
    void eachStageHasItsScreen_data();
    void eachStageHasItsScreen();
    void listSurvivesASave();
    void spinnerTurns();
    void errorRetryStartsAgain();
    void productNameStaysTheSame();
    void footerAndErrorFollowTheLanguage();
    void backupFailureIsToldOnTheChooser();
    void failuresSayWhatAndLeadOn_data();
    void failuresSayWhatAndLeadOn();
    void failedSaveIsTriedAgain();
    void passwordScreenStaysWhileUnlocking();
    void sizes();
    void nothingOverlapsAtTheMinimumWidth();
    void firstFocusAndEscape_data();
    void firstFocusAndEscape();
    void keysCloseTheWindow_data();
    void keysCloseTheWindow();
    void saveStaysInSightAtTheMinimumSize();
    void saveStaysInSightInEveryLanguage_data();
    void saveStaysInSightInEveryLanguage();

private:
    std::unique_ptr<RootView> makeRoot();

    std::shared_ptr<quillo::FakeUserSession> m_user;
    FakeWorkspace m_workspace;
};

void TestRootView::initTestCase()
{
    // French, so that what is translated and what is not can be told apart, unless this run checks
    // another language for the one below.
    qputenv("LANGUAGE", qEnvironmentVariable("QUILLO_TEST_LANGUAGE", u"fr"_s).toUtf8());
}

void TestRootView::init()
{
    QVERIFY(QDir(QDir::home().filePath(u"Library"_s)).removeRecursively());
    m_user = std::make_shared<quillo::FakeUserSession>();
    m_user->downloads = QDir::home().filePath(u"Downloads"_s);
    m_workspace.requests.clear();
}

void TestRootView::cleanup()
{
    quillo::finishBackgroundWork();
}

std::unique_ptr<RootView> TestRootView::makeRoot()
{
    return std::make_unique<RootView>(std::make_shared<quillo::MemoryAddressBook>(), m_user, m_workspace);
}

void TestRootView::startsOnFirstShowOnly()
{
    const std::unique_ptr<RootView> root = makeRoot();
    const QSignalSpy changes(&root->model(), &Model::objectWillChange);
    QCOMPARE(root->model().stage().is, Case::loading);
    // Before it is shown, only the address book's status comes in, once known.
    QTRY_COMPARE(root->model().contacts(), ContactsAuthorization::authorized);
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 1);
    QCOMPARE(root->model().stage().is, Case::loading);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    // Without a history, start() shows the access screen.
    QCOMPARE(root->model().stage().is, Case::access);
    QCOMPARE(changes.count(), 2);
    QTRY_COMPARE(shownScreens(*root), QStringList { u"accessView"_s });
    // The access screen looks for backups once, in the background.
    QTRY_COMPARE(changes.count(), 3);
    root->hide();
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    root->showMinimized();
    root->showNormal();
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 3);
}

void TestRootView::eachStageHasItsScreen_data()
{
    QTest::addColumn<Model::Stage>("stage");
    QTest::addColumn<QString>("screen");
    const QUrl file = QUrl::fromLocalFile(QDir::home().filePath(u"Downloads/Quillo - Ann.txt"_s));
    QTest::newRow("access") << Model::Stage { Case::access } << u"accessView"_s;
    QTest::newRow("loading") << Model::Stage { Case::loading } << u"loadingView"_s;
    QTest::newRow("list") << Model::Stage { Case::list } << u"listView"_s;
    QTest::newRow("saving") << Model::Stage { Case::saving } << u"listView"_s;
    QTest::newRow("done") << Model::Stage::done(file, 1234) << u"doneView"_s;
    QTest::newRow("error") << Model::Stage { Case::error } << u"errorView"_s;
    QTest::newRow("live folder failed") << Model::Stage::error(quillo::MessagesError::noRoom) << u"errorView"_s;
    QTest::newRow("chooser") << Model::Stage { Case::choose } << u"accessView"_s;
    QTest::newRow("password") << Model::Stage::password(quillo::MessagesError::needsPassword) << u"passwordView"_s;
    QTest::newRow("unlocking") << Model::Stage { Case::unlocking } << u"passwordView"_s;
}

void TestRootView::eachStageHasItsScreen()
{
    QFETCH(Model::Stage, stage);
    QFETCH(QString, screen);
    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    root->model().setStage(stage);
    QTRY_COMPARE(shownScreens(*root), QStringList { screen });
    // The screens of earlier stages are gone, not just hidden.
    const QStringList others = QStringList(screenNames).filter(QRegularExpression(u"^(?!"_s + screen + u"$)"_s));
    for (const QString& name : others) {
        QVERIFY2(root->findChild<QWidget*>(name) == nullptr || name == u"listView"_s, qPrintable(name));
    }
}

void TestRootView::listSurvivesASave()
{
    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    root->model().setStage({ Case::list });
    QTRY_COMPARE(shownScreens(*root), QStringList { u"listView"_s });
    const QWidget* list = root->findChild<QWidget*>(u"listView"_s);
    root->model().setStage({ Case::saving });
    QCoreApplication::processEvents();
    QCOMPARE(shownScreens(*root), QStringList { u"listView"_s });
    QCOMPARE(root->findChild<QWidget*>(u"listView"_s), list);
    QVERIFY(root->findChild<QWidget*>(u"loadingSpinner"_s) == nullptr);
    const QUrl file = QUrl::fromLocalFile(QDir::home().filePath(u"Downloads/Quillo - Ann.txt"_s));
    root->model().setStage(Model::Stage::done(file, 3));
    QTRY_COMPARE(shownScreens(*root), QStringList { u"doneView"_s });
    QCOMPARE(child<QLabel>(*root, u"doneTitle"_s)->text(), L::t(u"done.title"_s));
    QCOMPARE(child<QLabel>(*root, u"fileName"_s)->text(), u"Quillo - Ann.txt"_s);
    QTest::mouseClick(child<QPushButton>(*root, u"anotherButton"_s), Qt::LeftButton);
    QTRY_COMPARE(shownScreens(*root), QStringList { u"listView"_s });
    QCOMPARE(root->findChild<QWidget*>(u"listView"_s), list);
    QVERIFY(root->findChild<QWidget*>(u"doneView"_s) == nullptr);
}

void TestRootView::spinnerTurns()
{
    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    root->model().setStage({ Case::loading });
    QTRY_COMPARE(shownScreens(*root), QStringList { u"loadingView"_s });
    auto* spinner = child<quillo::ui::Spinner>(*root, u"loadingSpinner"_s);
    QVERIFY(spinner->width() >= 32 && spinner->width() <= 48);
    // Centred between the two dividers.
    const QWidget* content = child<QWidget>(*root, u"content"_s);
    const QPoint centre = spinner->mapTo(content, spinner->rect().center());
    QVERIFY(qAbs(centre.x() - content->width() / 2) <= 1);
    QVERIFY(qAbs(centre.y() - content->height() / 2) <= 1);
    const qreal first = spinner->angle();
    QTRY_VERIFY(spinner->angle() != first);
}

void TestRootView::errorRetryStartsAgain()
{
    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    root->model().setStage({ Case::error });
    QTRY_COMPARE(shownScreens(*root), QStringList { u"errorView"_s });
    writeHistory();
    QTest::mouseClick(child<QPushButton>(*root, u"errorRetryButton"_s), Qt::LeftButton);
    QCOMPARE(root->model().stage().is, Case::loading);
    QTRY_COMPARE_WITH_TIMEOUT(root->model().stage().is, Case::list, loadTimeout);
    QTRY_COMPARE(shownScreens(*root), QStringList { u"listView"_s });
}

void TestRootView::productNameStaysTheSame()
{
    const std::unique_ptr<RootView> root = makeRoot();
    QCOMPARE(L::lang(), u"fr"_s);
    QCOMPARE(root->windowTitle(), u"Quillo Export"_s);
    QCOMPARE(child<QLabel>(*root, u"headerTitle"_s)->text(), u"Quillo Export"_s);
}

void TestRootView::footerAndErrorFollowTheLanguage()
{
    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    const QString privacy = child<QLabel>(*root, u"privacyNote"_s)->text();
    QCOMPARE(privacy, L::t(u"privacy"_s));
    QVERIFY(privacy.startsWith(u"🔒 Rien ne quitte ton ordinateur"_s));
    root->model().setStage({ Case::error });
    QTRY_COMPARE(shownScreens(*root), QStringList { u"errorView"_s });
    QCOMPARE(child<QLabel>(*root, u"errorMessage"_s)->text(), L::t(u"error"_s));
    QCOMPARE(child<QPushButton>(*root, u"errorRetryButton"_s)->text(), u"Vérifier de nouveau"_s);
    QCOMPARE(child<QWidget>(*root, u"errorView"_s)->layout()->spacing(), 14);
    QCOMPARE(child<QLabel>(*root, u"errorMessage"_s)->font().pointSizeF(), 20 * 0.75);
    // With a reason, the reason's own text.
    root->model().setStage(Model::Stage::error(quillo::MessagesError::noRoom));
    QTRY_VERIFY(root->findChild<QLabel*>(u"errorReason"_s) != nullptr);
    QCOMPARE(child<QLabel>(*root, u"errorReason"_s)->text(), L::t(u"error.noroom"_s));
    QVERIFY(L::t(u"error.noroom"_s).startsWith(u"Pas assez de place"_s));
}

void TestRootView::backupFailureIsToldOnTheChooser()
{
    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    root->model().readBackup(QDir::home().filePath(u"no backup"_s));
    root->model().start();
    QTRY_COMPARE(root->model().stage(), Model::Stage::error(quillo::MessagesError::notABackup));
    QTRY_COMPARE(shownScreens(*root), QStringList { u"accessView"_s });
    QVERIFY(child<QLabel>(*root, u"failureMessage"_s)->text().endsWith(L::t(u"error.notabackup"_s)));
}

void TestRootView::failuresSayWhatAndLeadOn_data()
{
    QTest::addColumn<Model::Stage>("stage");
    QTest::addColumn<QString>("backup");  // the backup chosen before, if any
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("message");  // what the screen's first words are
    QTest::addColumn<QStringList>("offers");  // the buttons on show

    using quillo::MessagesError;
    using quillo::SaveProblem;
    const QString downloads = QDir::home().filePath(u"Downloads"_s);
    const QStringList afterSave { u"errorSaveButton"_s, u"errorBackButton"_s };
    for (const auto& [name, problem, key] :
        { std::tuple { "save into a read-only folder", SaveProblem::readOnly, u"error.readonly"_s },
            std::tuple { "save onto a full disk", SaveProblem::full, u"error.full"_s },
            std::tuple { "save into a missing folder", SaveProblem::missing, u"error.missing"_s },
            std::tuple { "save into a folder not the user's", SaveProblem::denied, u"error.denied"_s } }) {
        QTest::newRow(name) << Model::Stage::saveFailed({ downloads, problem }) << QString() << u"errorView"_s
                            << L::t(key, { downloads }) << afterSave;
    }
    QTest::newRow("a history that does not open")
        << Model::Stage::error(MessagesError::openFailed) << QString() << u"errorView"_s
        << L::t(u"error.history"_s, { quillo::MessagesDB::path() })
        << QStringList { u"errorRetryButton"_s, u"errorChooseButton"_s, u"errorOtherButton"_s };
    const QString folder = QDir::home().filePath(u"phone"_s);
    QTest::newRow("a backup that does not open")
        << Model::Stage::error(MessagesError::notABackup) << folder << u"accessView"_s
        << L::t(u"error.history"_s, { folder }) << QStringList { u"chooseButton"_s, u"retryButton"_s };
}

void TestRootView::failuresSayWhatAndLeadOn()
{
    QFETCH(Model::Stage, stage);
    QFETCH(QString, backup);
    QFETCH(QString, screen);
    QFETCH(QString, message);
    QFETCH(QStringList, offers);

    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    if (!backup.isEmpty()) {
        root->model().readBackup(backup);
    }
    root->model().setStage(stage);
    QTRY_COMPARE(shownScreens(*root), QStringList { screen });
    const QString label = screen == u"errorView"_s ? u"errorMessage"_s : u"failureMessage"_s;
    QTRY_VERIFY2(
        child<QLabel>(*root, label)->text().startsWith(message), qPrintable(child<QLabel>(*root, label)->text()));
    // The ways on, besides the access screen's helpers (the home folder, the command's copy).
    const QStringList helpers { u"openButton"_s, u"copyCommandButton"_s };
    QStringList shown;
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !helpers.contains(button->objectName())) {
            shown.append(button->objectName());
        }
    }
    shown.sort();
    offers.sort();
    QCOMPARE(shown, offers);
    // The error view's texts keep the margins of every screen.
    if (screen == u"errorView"_s) {
        QCOMPARE(child<QWidget>(*root, screen)->layout()->contentsMargins(), QMargins(26, 26, 26, 26));
    }
}

void TestRootView::failedSaveIsTriedAgain()
{
    writeHistory();
    m_user->downloads = QDir::home().filePath(u"gone"_s);
    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    Model& model = root->model();
    QTRY_COMPARE_WITH_TIMEOUT(model.stage().is, Case::list, loadTimeout);
    model.setSelected(model.conversations().value(0));
    model.save();
    const Model::Stage failed = Model::Stage::saveFailed({ m_user->downloads, quillo::SaveProblem::missing });
    QTRY_COMPARE_WITH_TIMEOUT(model.stage(), failed, loadTimeout);
    QTRY_COMPARE(shownScreens(*root), QStringList { u"errorView"_s });
    // Back in the list, the conversation is still selected and can be saved at once.
    QTest::mouseClick(child<QPushButton>(*root, u"errorBackButton"_s), Qt::LeftButton);
    QTRY_COMPARE(shownScreens(*root), QStringList { u"listView"_s });
    QVERIFY(model.selected());
    QVERIFY(child<QWidget>(*root, u"saveButton"_s)->isEnabled());
    model.save();
    QTRY_COMPARE_WITH_TIMEOUT(model.stage(), failed, loadTimeout);
    QTRY_COMPARE(shownScreens(*root), QStringList { u"errorView"_s });
    // Once the folder is there, trying again saves, without loading the history again.
    QVERIFY(QDir().mkpath(m_user->downloads));
    QTest::mouseClick(child<QPushButton>(*root, u"errorSaveButton"_s), Qt::LeftButton);
    QCOMPARE(model.stage().is, Case::saving);
    QTRY_COMPARE_WITH_TIMEOUT(model.stage().is, Case::done, loadTimeout);
    QVERIFY(model.stage().url.toLocalFile().startsWith(m_user->downloads));
}

void TestRootView::passwordScreenStaysWhileUnlocking()
{
    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    root->model().setStage(Model::Stage::password(quillo::MessagesError::needsPassword));
    QTRY_COMPARE(shownScreens(*root), QStringList { u"passwordView"_s });
    const QWidget* screen = root->findChild<QWidget*>(u"passwordView"_s);
    root->model().setStage({ Case::unlocking });
    QCoreApplication::processEvents();
    root->model().setStage(Model::Stage::password(quillo::MessagesError::wrongPassword));
    QCoreApplication::processEvents();
    QCOMPARE(root->findChild<QWidget*>(u"passwordView"_s), screen);
    QTRY_VERIFY(child<QLabel>(*root, u"passwordRefused"_s)->isVisible());
    // The field has the focus, so that the password is typed again at once.
    QTRY_COMPARE(QApplication::focusWidget(), child<QWidget>(*root, u"passwordField"_s));
}

void TestRootView::sizes()
{
    const std::unique_ptr<RootView> root = makeRoot();
    QCOMPARE(root->sizeHint(), QSize(560, 660));
    root->resize(root->sizeHint());
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    QVERIFY(root->minimumWidth() >= 520);
    QVERIFY(root->minimumHeight() >= 600);
    root->resize(300, 300);
    QVERIFY(root->width() >= 520 && root->height() >= 600);

    QWidget* header = child<QWidget>(*root, u"header"_s);
    QCOMPARE(header->layout()->contentsMargins(), QMargins(22, 14, 22, 14));
    QCOMPARE(header->layout()->spacing(), 10);
    QCOMPARE(child<QLabel>(*root, u"appIcon"_s)->size(), QSize(30, 30));
    QCOMPARE(child<QLabel>(*root, u"appIcon"_s)->pos(), QPoint(22, (header->height() - 30) / 2));
    QLabel* title = child<QLabel>(*root, u"headerTitle"_s);
    QCOMPARE(title->font().pointSizeF(), 17 * 0.75);
    QCOMPARE(title->font().weight(), QFont::DemiBold);
    QCOMPARE(title->x(), 22 + 30 + 10);

    QCOMPARE(child<QFrame>(*root, u"topDivider"_s)->frameShape(), QFrame::HLine);
    QCOMPARE(child<QFrame>(*root, u"topDivider"_s)->width(), root->width());
    QCOMPARE(child<QFrame>(*root, u"bottomDivider"_s)->frameShape(), QFrame::HLine);

    QWidget* footer = child<QWidget>(*root, u"footer"_s);
    QCOMPARE(footer->layout()->contentsMargins(), QMargins(12, 12, 12, 12));
    QLabel* note = child<QLabel>(*root, u"privacyNote"_s);
    QCOMPARE(note->font().pointSizeF(), 12 * 0.75);
    QVERIFY(note->wordWrap());
    QCOMPARE(note->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QCOMPARE(footer->geometry().bottom() + 1, root->height());
}

void TestRootView::nothingOverlapsAtTheMinimumWidth()
{
    // In French the footer wraps at the minimum width, and the access screen needs every line of
    // its texts: the window grows rather than let the footer cover the screen.
    const std::unique_ptr<RootView> root = makeRoot();
    root->resize(520, 600);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    QTRY_COMPARE(shownScreens(*root), QStringList { u"accessView"_s });
    // As small as it goes: a window manager allows the window its minimum size and no less.
    root->resize(520, 1);
    auto* note = child<QLabel>(*root, u"privacyNote"_s);
    QTRY_VERIFY(note->height() >= note->heightForWidth(note->width()));
    QTest::qWait(50);
    root->resize(520, 1);
    QTest::qWait(50);
    QVERIFY(note->heightForWidth(note->width()) > QFontMetrics(note->font()).height());
    QTRY_VERIFY(root->height() >= root->minimumHeight());
    const QWidget* screen = child<QWidget>(*root, u"accessView"_s);
    const QWidget* footer = child<QWidget>(*root, u"footer"_s);
    QTRY_VERIFY(screen->mapTo(root.get(), QPoint(0, screen->height())).y() <= footer->y());
    const QWidget* hint = child<QWidget>(*root, u"relaunchHint"_s);
    QVERIFY(hint->mapTo(root.get(), QPoint(0, hint->height())).y() <= footer->y());
}

void TestRootView::firstFocusAndEscape_data()
{
    QTest::addColumn<bool>("history");
    QTest::addColumn<Model::Stage>("stage");
    QTest::addColumn<QString>("first");
    QTest::addColumn<Case>("afterEscape");
    const QUrl file = QUrl::fromLocalFile(QDir::home().filePath(u"Downloads/Quillo - Ann.txt"_s));
    QTest::newRow("access") << false << Model::Stage { Case::access } << u"chooseButton"_s << Case::access;
    QTest::newRow("started on a history") << true << Model::Stage { Case::list } << u"searchField"_s << Case::list;
    QTest::newRow("chooser") << true << Model::Stage { Case::choose } << u"chooseButton"_s << Case::list;
    QTest::newRow("password") << false << Model::Stage::password(quillo::MessagesError::needsPassword)
                              << u"passwordField"_s << Case::choose;
    QTest::newRow("done") << true << Model::Stage::done(file, 3) << u"importButton"_s << Case::list;
    QTest::newRow("error") << false << Model::Stage { Case::error } << u"errorRetryButton"_s << Case::error;
}

void TestRootView::firstFocusAndEscape()
{
    QFETCH(bool, history);
    QFETCH(Model::Stage, stage);
    QFETCH(QString, first);
    QFETCH(Case, afterEscape);
    if (history) {
        writeHistory();
    }
    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowActive(root.get()));
    QTRY_COMPARE_WITH_TIMEOUT(root->model().stage().is, history ? Case::list : Case::access, loadTimeout);
    root->model().setStage(stage);
    QTRY_VERIFY(QApplication::focusWidget() != nullptr && QApplication::focusWidget()->objectName() == first);
    QVERIFY(QApplication::focusWidget()->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(root->model().stage().is, afterEscape);
}

void TestRootView::keysCloseTheWindow_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Ctrl+Q") << static_cast<int>(Qt::Key_Q);
    QTest::newRow("Ctrl+W") << static_cast<int>(Qt::Key_W);
}

void TestRootView::keysCloseTheWindow()
{
    QFETCH(int, key);
    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowActive(root.get()));
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::ControlModifier);
    QTRY_VERIFY(!root->isVisible());
}

void TestRootView::saveStaysInSightAtTheMinimumSize()
{
    // Many conversations, names that ask for the address book, and the banner opened by Allow: the
    // list gives way, and the screen needs no scrolling.
    writeHistory();
    auto book = std::make_shared<quillo::MemoryAddressBook>();
    book->setStatus(ContactsAuthorization::denied);
    const auto root = std::make_unique<RootView>(book, m_user, m_workspace);
    root->resize(520, 600);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    QTRY_COMPARE_WITH_TIMEOUT(root->model().stage().is, Case::list, loadTimeout);
    QTRY_VERIFY(child<QWidget>(*root, u"contactsBanner"_s)->isVisible());
    QTest::mouseClick(child<QPushButton>(*root, u"allowContactsButton"_s), Qt::LeftButton);
    QTRY_VERIFY(child<QWidget>(*root, u"contactsWhere"_s)->isVisible());
    root->resize(520, 1);
    QTest::qWait(50);
    QTRY_COMPARE(root->height(), root->minimumHeight());
    const auto* scroller = child<QScrollArea>(*root, u"screenScroller"_s);
    // The footer's lines and the window's minimum settle over a few turns of the event loop.
    QTRY_COMPARE(scroller->verticalScrollBar()->maximum(), 0);
    const QWidget* save = child<QWidget>(*root, u"saveButton"_s);
    QTRY_VERIFY(
        scroller->viewport()->rect().contains(QRect(save->mapTo(scroller->viewport(), QPoint(0, 0)), save->size())));
    const auto* list = child<QListView>(*root, u"conversationList"_s);
    QVERIFY(list->height() >= list->sizeHintForRow(0));
}

// The texts' lengths differ by language, and the language is chosen once per process: each runs
// the test above in a process of its own.
void TestRootView::saveStaysInSightInEveryLanguage_data()
{
    QTest::addColumn<QString>("language");
    for (const QString& language : { u"fr"_s, u"en"_s, u"es"_s, u"pt"_s, u"nl"_s }) {
        QTest::newRow(qPrintable(language)) << language;
    }
}

void TestRootView::saveStaysInSightInEveryLanguage()
{
    QFETCH(QString, language);
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QUILLO_TEST_LANGUAGE"_s, language);
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), { u"saveStaysInSightAtTheMinimumSize"_s });
    QVERIFY(run.waitForFinished(loadTimeout * 2));
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, run.readAll().constData());
}

QTEST_MAIN(TestRootView)
#include "TestRootView.moc"
