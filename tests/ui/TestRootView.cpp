/*
 * Drives the main window through the model's stages and checks which screen is shown, which widget
 * has the focus and what the keys do. Most tests show a window from makeRoot(), let the model
 * start, then set a stage directly, so a screen can be tested without the work that normally leads
 * to it. The window follows the model through events, hence the waits for a screen. Where a screen
 * must stay as it is, the test runs the events and then compares, as a wait would end before a
 * wrong switch could happen.
 */
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "l10n/L10n.h"
#include "model/Model.h"
#include "tests/support/Child.h"
#include "tests/ui/RootScreen.h"
#include "ui/Spinner.h"

using namespace Qt::StringLiterals;
using quillo::ContactsAuthorization;
using quillo::Model;
using quillo::RootView;
namespace L = quillo::L;
using Case = quillo::Model::Stage::Case;
using quillo::testing::child;

class TestRootView : public quillo::testing::RootScreenTest
{
    Q_OBJECT

private Q_SLOTS:
    void startsOnFirstShowOnly();
    void eachStageHasItsScreen_data();
    void eachStageHasItsScreen();
    void listSurvivesASave();
    void spinnerTurns();
    void productNameStaysTheSame();
    void footerAndErrorFollowTheLanguage();
    void passwordScreenStaysWhileUnlocking();
    void firstFocusAndEscape_data();
    void firstFocusAndEscape();
    void keysCloseTheWindow_data();
    void keysCloseTheWindow();
};

void TestRootView::startsOnFirstShowOnly()
{
    const std::unique_ptr<RootView> root = makeRoot();
    // Set up before events run, so that the address book's answer is counted too.
    const QSignalSpy changes(&root->model(), &Model::objectWillChange);
    QCOMPARE(root->model().stage().is, Case::loading);
    // Before it is shown, only the address book's status comes in, once known.
    QTRY_COMPARE(root->model().contacts(), ContactsAuthorization::authorized);
    // Gives a second, unwanted change the chance to arrive before the count is compared.
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 1);
    QCOMPARE(root->model().stage().is, Case::loading);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    // Without a history, start() shows the access screen.
    QCOMPARE(root->model().stage().is, Case::access);
    // One change for the address book and one for the stage. The search for backups, still to
    // report, makes the third.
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
    // Still three: had hiding, showing, minimising or restoring the window started the model
    // again, there would be more.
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
    // Saving keeps the list on screen, just as unlocking keeps the password screen below.
    QTest::newRow("saving") << Model::Stage { Case::saving } << u"listView"_s;
    QTest::newRow("done") << Model::Stage::done(file, 1234) << u"doneView"_s;
    QTest::newRow("error") << Model::Stage { Case::error } << u"errorView"_s;
    // The screen depends on the stage's case, so an error with a reason shows the same one as an
    // error without.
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
    // The pattern keeps the names other than the expected one: for "doneView" it is
    // ^(?!doneView$), which turns away that exact name and no longer one that begins with it.
    for (const QString& name : others) {
        // The list is exempt, as it is kept while other screens are shown. The rest must be gone
        // already when the new screen is seen: there is no wait here.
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
    // Kept to compare addresses later: the same pointer means that the list was not built anew, so
    // what the widget holds is still there.
    const QWidget* list = root->findChild<QWidget*>(u"listView"_s);
    root->model().setStage({ Case::saving });
    // The list is the expected screen before and after, so QTRY_COMPARE would be content at once.
    // Running the events first lets a wrong switch show.
    QCoreApplication::processEvents();
    QCOMPARE(shownScreens(*root), QStringList { u"listView"_s });
    QCOMPARE(root->findChild<QWidget*>(u"listView"_s), list);
    // Saving must not bring up the loading screen's spinner in place of the list.
    QVERIFY(root->findChild<QWidget*>(u"loadingSpinner"_s) == nullptr);
    const QUrl file = QUrl::fromLocalFile(QDir::home().filePath(u"Downloads/Quillo - Ann.txt"_s));
    root->model().setStage(Model::Stage::done(file, 3));
    QTRY_COMPARE(shownScreens(*root), QStringList { u"doneView"_s });
    QCOMPARE(child<QLabel>(*root, u"doneTitle"_s)->text(), L::t(u"done.title"_s));
    // Just the last part of the path, without the Downloads folder.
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
    // Set by hand, since start() has already left the loading stage for the access screen when
    // there is no history.
    root->model().setStage({ Case::loading });
    QTRY_COMPARE(shownScreens(*root), QStringList { u"loadingView"_s });
    auto* spinner = child<quillo::ui::Spinner>(*root, u"loadingSpinner"_s);
    QVERIFY(spinner->width() >= 32 && spinner->width() <= 48);
    // Centred between the two dividers.
    const QWidget* content = child<QWidget>(*root, u"content"_s);
    const QPoint centre = spinner->mapTo(content, spinner->rect().center());
    // One pixel of slack for whole numbers: QRect's center() of a spinner 40 wide is 19, while
    // half of 40 is 20.
    QVERIFY(qAbs(centre.x() - content->width() / 2) <= 1);
    QVERIFY(qAbs(centre.y() - content->height() / 2) <= 1);
    const qreal first = spinner->angle();
    // Any change of the angle will do, so the test does not depend on the speed.
    QTRY_VERIFY(spinner->angle() != first);
}

void TestRootView::productNameStaysTheSame()
{
    const std::unique_ptr<RootView> root = makeRoot();
    // A precondition: in an English run, a title that is wrongly translated could still look
    // right.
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
    // The line above compares the catalogue with itself; the literal proves that the text is the
    // French one.
    QVERIFY(privacy.startsWith(u"🔒 Rien ne quitte ton ordinateur"_s));
    root->model().setStage({ Case::error });
    QTRY_COMPARE(shownScreens(*root), QStringList { u"errorView"_s });
    QCOMPARE(child<QLabel>(*root, u"errorMessage"_s)->text(), L::t(u"error"_s));
    QCOMPARE(child<QPushButton>(*root, u"errorRetryButton"_s)->text(), u"Vérifier de nouveau"_s);
    QCOMPARE(child<QWidget>(*root, u"errorView"_s)->layout()->spacing(), 14);
    QCOMPARE(child<QLabel>(*root, u"errorMessage"_s)->font().pointSizeF(), 20 * 0.75);
    // With a reason, the reason's own text.
    root->model().setStage(Model::Stage::error(quillo::MessagesError::noRoom));
    // Both errors show "errorView", so waiting for that name would end at once. The reason's label
    // is waited for instead.
    QTRY_VERIFY(root->findChild<QLabel*>(u"errorReason"_s) != nullptr);
    QCOMPARE(child<QLabel>(*root, u"errorReason"_s)->text(), L::t(u"error.noroom"_s));
    QVERIFY(L::t(u"error.noroom"_s).startsWith(u"Pas assez de place"_s));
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
    // Events run after each stage, so that the window deals with unlocking by itself and not just
    // with the last of the two changes.
    QCoreApplication::processEvents();
    root->model().setStage(Model::Stage::password(quillo::MessagesError::wrongPassword));
    QCoreApplication::processEvents();
    // The same widget after a refusal: the screen was neither left nor rebuilt on the way.
    QCOMPARE(root->findChild<QWidget*>(u"passwordView"_s), screen);
    QTRY_VERIFY(child<QLabel>(*root, u"passwordRefused"_s)->isVisible());
    // The field has the focus, so that the password is typed again at once.
    QTRY_COMPARE(QApplication::focusWidget(), child<QWidget>(*root, u"passwordField"_s));
}

void TestRootView::firstFocusAndEscape_data()
{
    // Whether a history is written first. It decides where the model starts, and gives Escape a
    // list to go back to from the chooser.
    QTest::addColumn<bool>("history");
    QTest::addColumn<Model::Stage>("stage");
    QTest::addColumn<QString>("first");
    QTest::addColumn<Case>("afterEscape");
    const QUrl file = QUrl::fromLocalFile(QDir::home().filePath(u"Downloads/Quillo - Ann.txt"_s));
    // With no history there is nothing to go back to: Escape leaves the stage as it is.
    QTest::newRow("access") << false << Model::Stage { Case::access } << u"chooseButton"_s << Case::access;
    QTest::newRow("started on a history") << true << Model::Stage { Case::list } << u"searchField"_s << Case::list;
    QTest::newRow("chooser") << true << Model::Stage { Case::choose } << u"chooseButton"_s << Case::list;
    // Escape goes one step back, to the chooser, and not to the screen the model started on.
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
        // Written before the window is shown, because the first show starts the model, which then
        // looks for it.
        writeHistory();
    }
    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowActive(root.get()));
    // Waits for the start to end before the stage is set; its result would otherwise arrive later
    // and replace the stage under test.
    QTRY_COMPARE_WITH_TIMEOUT(root->model().stage().is, history ? Case::list : Case::access, loadTimeout);
    root->model().setStage(stage);
    // Waits for the focus and not for the screen, as the focus can arrive after the screen is
    // shown.
    QTRY_VERIFY(QApplication::focusWidget() != nullptr && QApplication::focusWidget()->objectName() == first);
    QVERIFY(QApplication::focusWidget()->isVisible());
    // Sent to the focused widget, as a real key would be, so a field that swallowed Escape would
    // fail the test.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(root->model().stage().is, afterEscape);
}

void TestRootView::keysCloseTheWindow_data()
{
    QTest::addColumn<int>("key");
    // The name is for the report; the Control modifier is added where the key is sent.
    QTest::newRow("Ctrl+Q") << static_cast<int>(Qt::Key_Q);
    QTest::newRow("Ctrl+W") << static_cast<int>(Qt::Key_W);
}

void TestRootView::keysCloseTheWindow()
{
    QFETCH(int, key);
    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowActive(root.get()));
    // A key needs a widget to go to, and there is none until the window is active and has placed
    // its focus.
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    // Sent to the widget with the focus, not to the window, so the shortcut has to work from
    // inside a screen.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::ControlModifier);
    QTRY_VERIFY(!root->isVisible());
}

QTEST_MAIN(TestRootView)
#include "TestRootView.moc"
