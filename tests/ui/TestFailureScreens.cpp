/*
 * Takes the root view into its failure stages and checks which screen shows, what its message says
 * and which buttons lead on. A failure is either set on the model as a stage or brought about by
 * real work, such as reading a backup that is not there or saving into a folder that does not
 * exist. The screens follow the model's stage with a delay, so they are compared with waiting
 * macros. A plain compare right after a click demands that the click itself has changed the stage.
 */
#include <tuple>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include "l10n/L10n.h"
#include "model/Model.h"
#include "tests/support/Child.h"
#include "tests/ui/RootScreen.h"

using namespace Qt::StringLiterals;
using quillo::Model;
using quillo::RootView;
namespace L = quillo::L;
using Case = quillo::Model::Stage::Case;
using quillo::testing::child;

class TestFailureScreens : public quillo::testing::RootScreenTest
{
    Q_OBJECT

private Q_SLOTS:
    void errorRetryStartsAgain();
    void backupFailureIsToldOnTheChooser();
    void failuresSayWhatAndLeadOn_data();
    void failuresSayWhatAndLeadOn();
    void failedSaveIsTriedAgain();
};

void TestFailureScreens::errorRetryStartsAgain()
{
    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    root->model().setStage({ Case::error });
    QTRY_COMPARE(shownScreens(*root), QStringList { u"errorView"_s });
    // The history has to be there before the click, since the retry is expected to end in the
    // list.
    writeHistory();
    QTest::mouseClick(child<QPushButton>(*root, u"errorRetryButton"_s), Qt::LeftButton);
    // Not a waiting compare: the stage must be loading as soon as the click returns, and a quick
    // load could pass through it between two polls.
    QCOMPARE(root->model().stage().is, Case::loading);
    QTRY_COMPARE_WITH_TIMEOUT(root->model().stage().is, Case::list, loadTimeout);
    QTRY_COMPARE(shownScreens(*root), QStringList { u"listView"_s });
}

void TestFailureScreens::backupFailureIsToldOnTheChooser()
{
    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    // Nothing here creates this folder, so starting on it must end in notABackup, and on the
    // access screen rather than the error view.
    root->model().readBackup(QDir::home().filePath(u"no backup"_s));
    root->model().start();
    QTRY_COMPARE(root->model().stage(), Model::Stage::error(quillo::MessagesError::notABackup));
    QTRY_COMPARE(shownScreens(*root), QStringList { u"accessView"_s });
    // The reason stands at the end of the label. The table-driven test below checks how the same
    // label begins, with the folder that was tried.
    QVERIFY(child<QLabel>(*root, u"failureMessage"_s)->text().endsWith(L::t(u"error.notabackup"_s)));
}

void TestFailureScreens::failuresSayWhatAndLeadOn_data()
{
    QTest::addColumn<Model::Stage>("stage");
    QTest::addColumn<QString>("backup");  // the backup chosen before, if any
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("message");  // what the screen's first words are
    QTest::addColumn<QStringList>("offers");  // the buttons on show

    using quillo::MessagesError;
    using quillo::SaveProblem;
    const QString downloads = QDir::home().filePath(u"Downloads"_s);
    // The order is free, as both lists of buttons are sorted before they are compared.
    const QStringList afterSave { u"errorSaveButton"_s, u"errorBackButton"_s };
    // The four save failures share the screen, the folder and the buttons, and differ in the
    // problem and the text it must bring up. Each text is filled with the folder, so a message
    // naming another place fails.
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
    // The one row that sets a backup: its message must name that folder, and it shows on the
    // access screen, with buttons of its own.
    QTest::newRow("a backup that does not open")
        << Model::Stage::error(MessagesError::notABackup) << folder << u"accessView"_s
        << L::t(u"error.history"_s, { folder }) << QStringList { u"chooseButton"_s, u"retryButton"_s };
}

void TestFailureScreens::failuresSayWhatAndLeadOn()
{
    QFETCH(Model::Stage, stage);
    QFETCH(QString, backup);
    QFETCH(QString, screen);
    QFETCH(QString, message);
    QFETCH(QStringList, offers);

    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    // The backup is chosen before the stage is set, so that the model knows the folder by the time
    // the message is put together.
    if (!backup.isEmpty()) {
        root->model().readBackup(backup);
    }
    root->model().setStage(stage);
    QTRY_COMPARE(shownScreens(*root), QStringList { screen });
    const QString label = screen == u"errorView"_s ? u"errorMessage"_s : u"failureMessage"_s;
    // The text may go on after the expected words, so its start is compared. The second argument
    // prints the whole text when the wait runs out.
    QTRY_VERIFY2(
        child<QLabel>(*root, label)->text().startsWith(message), qPrintable(child<QLabel>(*root, label)->text()));
    // The ways on, besides the access screen's helpers (the home folder, the command's copy).
    const QStringList helpers { u"openButton"_s, u"copyCommandButton"_s };
    QStringList shown;
    // The search covers the whole tree of widgets. A widget counts as visible when its parents are
    // too, so buttons on a hidden screen drop out.
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !helpers.contains(button->objectName())) {
            shown.append(button->objectName());
        }
    }
    // The children come in the order of the widget tree and the offers in that of the table.
    // Sorted, a failed save gives errorBackButton, errorSaveButton on both sides.
    shown.sort();
    offers.sort();
    QCOMPARE(shown, offers);
    // The error view's texts keep the margins of every screen.
    if (screen == u"errorView"_s) {
        QCOMPARE(child<QWidget>(*root, screen)->layout()->contentsMargins(), QMargins(26, 26, 26, 26));
    }
}

void TestFailureScreens::failedSaveIsTriedAgain()
{
    writeHistory();
    // The folder is named but not made, so each save fails as missing until mkpath creates it near
    // the end.
    m_user->downloads = QDir::home().filePath(u"gone"_s);
    const std::unique_ptr<RootView> root = makeRoot();
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    Model& model = root->model();
    QTRY_COMPARE_WITH_TIMEOUT(model.stage().is, Case::list, loadTimeout);
    // On an empty list value(0) gives a default conversation instead of asserting as an index
    // would.
    model.setSelected(model.conversations().value(0));
    model.save();
    // Compared as a whole stage, so the folder and the problem must match, not just the kind of
    // stage.
    const Model::Stage failed = Model::Stage::saveFailed({ m_user->downloads, quillo::SaveProblem::missing });
    QTRY_COMPARE_WITH_TIMEOUT(model.stage(), failed, loadTimeout);
    // The model fails first and the view follows; the click below needs the error view on show.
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
    // Saving must follow the click directly. A retry that loaded the history first would be in the
    // loading stage here.
    QCOMPARE(model.stage().is, Case::saving);
    QTRY_COMPARE_WITH_TIMEOUT(model.stage().is, Case::done, loadTimeout);
    QVERIFY(model.stage().url.toLocalFile().startsWith(m_user->downloads));
}

QTEST_MAIN(TestFailureScreens)
#include "TestFailureScreens.moc"
