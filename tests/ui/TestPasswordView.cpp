/*
 * Runs the password screen on a real model with an encrypted backup to open, and checks both what
 * the screen shows and how the model's stage moves. The backup is written once into the home
 * folder and shared; init() then builds a new model for each test and waits until it asks for a
 * password. A test puts its own view on that model, types into the field and hands the password
 * over by key or button. The keys are derived in the background, so the tests wait for stages with
 * a timeout, and cleanup() finishes that work before the next test.
 */
#include <memory>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "l10n/L10n.h"
#include "model/Background.h"
#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/Child.h"
#include "tests/support/SampleBackups.h"
#include "tools/HistoryWriter.h"
#include "ui/BackupList.h"
#include "ui/BigButton.h"
#include "ui/PasswordView.h"
#include "ui/Spinner.h"

using namespace Qt::StringLiterals;
using quillo::BigButton;
using quillo::MessagesError;
using quillo::Model;
using quillo::PasswordView;
using quillo::testing::child;
using quillo::tools::HistoryWriter;
namespace L = quillo::L;
using Case = quillo::Model::Stage::Case;

namespace {

// Milliseconds, as an upper bound: the waits that use it end as soon as their condition holds.
constexpr int loadTimeout = 20000;

QString backupFolder()
{
    return QDir::home().filePath(u"backup"_s);
}

void writeEncryptedBackup()
{
    const QString phone = QDir::home().filePath(u"phone"_s);
    {
        // The inner scope ends the writer before the backup is made from its chat.db, so nothing
        // is still writing the file when it is read.
        HistoryWriter history(phone);
        const qint64 ann = history.addHandle(u"+33612345678"_s);
        const qint64 chat = history.addChat({ ann });
        history.addMessage({ .chat = chat, .handle = ann, .date = 700000000, .text = u"from the phone"_s });
    }
    quillo::testing::writeBackupOf(
        phone + u"/Library/Messages/chat.db"_s, backupFolder(), quillo::testing::backupPassword);
}

// Types the text key by key, letters beyond ASCII too.
void type(QLineEdit* field, const QByteArray& utf8)
{
    for (const QChar c : QString::fromUtf8(utf8)) {
        // QLineEdit inserts the event's text, not its key code, so a letter without a Qt key of
        // its own is typed like the others. sendEvent() delivers at once: the field holds the text
        // when type() returns.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

}  // namespace

// The screen of an encrypted backup's password, on a real encrypted backup. The language is English.
class TestPasswordView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void showsTheTexts();
    void returnHandsThePasswordOverOnce();
    void openButtonOpensTheBackup();
    void escapeGoesBack();

private:
    // The views get it by reference and are locals of the tests, so they are gone before cleanup()
    // lets go of it.
    std::shared_ptr<Model> m_model;
};

void TestPasswordView::initTestCase()
{
    qputenv("LANGUAGE", "en");
    writeEncryptedBackup();
}

void TestPasswordView::init()
{
    m_model = Model::create(std::make_shared<quillo::MemoryAddressBook>(), std::make_shared<quillo::FakeUserSession>());
    // The backup is named before start(). The stage waited for below is the precondition of the
    // tests: a password is needed and none has been tried.
    m_model->readBackup(backupFolder());
    m_model->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage(), Model::Stage::password(MessagesError::needsPassword), loadTimeout);
}

void TestPasswordView::cleanup()
{
    // First the model goes, then the work it may have left behind is finished, so that nothing of
    // one test runs on into the next.
    m_model.reset();
    quillo::finishBackgroundWork();
}

void TestPasswordView::showsTheTexts()
{
    PasswordView view(*m_model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(child<QLabel>(view, u"passwordTitle"_s)->text(), u"This backup is encrypted"_s);
    // Which backup: its device and its date.
    QCOMPARE(child<QLabel>(view, u"passwordBackup"_s)->text(),
        quillo::ui::backupTitle(*m_model->chosenBackup(), quillo::MediumDate()));
    // The comparison above takes its expected text from backupTitle() and would agree with a
    // mistake in it; the literal pins the device's name.
    QVERIFY(child<QLabel>(view, u"passwordBackup"_s)->text().startsWith(u"Quillo\u2019s iPhone · "_s));
    QCOMPARE(child<QLabel>(view, u"passwordLabel"_s)->text(), u"Backup password"_s);
    auto* field = child<QLineEdit>(view, u"passwordField"_s);
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QCOMPARE(field->accessibleName(), u"Backup password"_s);
    QCOMPARE(child<QLabel>(view, u"passwordLabel"_s)->buddy(), field);
    const QString hint = child<QLabel>(view, u"passwordHint"_s)->text();
    QCOMPARE(hint, L::t(u"password.hint"_s));
    QVERIFY(hint.contains(u"Finder, iTunes or idevicebackup2"_s) && hint.contains(u"not the iPhone\u2019s passcode"_s));
    QCOMPARE(field->accessibleDescription(), hint);
    QVERIFY(child<BigButton>(view, u"openBackupButton"_s)->isPrimary());
    QCOMPARE(child<BigButton>(view, u"openBackupButton"_s)->text(), u"Open the backup"_s);
    QVERIFY(!child<BigButton>(view, u"passwordBackButton"_s)->isPrimary());
    // isVisible() is also false inside a window that isn't shown, so this means something only
    // because the view is on screen by now.
    QVERIFY(!child<QLabel>(view, u"passwordRefused"_s)->isVisible());
    QVERIFY(!child<quillo::ui::Spinner>(view, u"passwordSpinner"_s)->isVisible());
}

void TestPasswordView::returnHandsThePasswordOverOnce()
{
    PasswordView view(*m_model);
    view.show();
    // Active, not just exposed: a widget has the focus only in the active window.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto* field = child<QLineEdit>(view, u"passwordField"_s);
    QVERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Return);  // nothing typed: nothing tried
    // Compared without waiting, since a try changes the stage at once, as the wrong password does
    // below.
    QCOMPARE(m_model->stage(), Model::Stage::password(MessagesError::needsPassword));

    type(field, "not it");
    QTest::keyClick(field, Qt::Key_Return);
    // Emptied at once, while the keys are derived.
    QVERIFY(field->text().isEmpty());
    QCOMPARE(m_model->stage().is, Case::unlocking);
    QTRY_VERIFY(child<quillo::ui::Spinner>(view, u"passwordSpinner"_s)->isVisible());
    QVERIFY(!field->isEnabled());
    // The stage carries its reason, so comparing the whole stage tells this refusal from the first
    // request: needsPassword before, wrongPassword now.
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage(), Model::Stage::password(MessagesError::wrongPassword), loadTimeout);
    auto* refused = child<QLabel>(view, u"passwordRefused"_s);
    QTRY_VERIFY(refused->isVisible());
    QCOMPARE(refused->text(), L::t(u"error.wrongpassword"_s));
    QVERIFY(refused->y() > field->y());
    QVERIFY(field->isEnabled());
    QVERIFY(!child<quillo::ui::Spinner>(view, u"passwordSpinner"_s)->isVisible());

    type(field, quillo::testing::backupPassword);
    // The keypad's Enter has another key code than Return, and both must hand the password over.
    QTest::keyClick(field, Qt::Key_Enter);
    QVERIFY(field->text().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage().is, Case::list, loadTimeout);
    QCOMPARE(m_model->conversations().size(), 1);
}

void TestPasswordView::openButtonOpensTheBackup()
{
    PasswordView view(*m_model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    type(child<QLineEdit>(view, u"passwordField"_s), quillo::testing::backupPassword);
    QTest::mouseClick(child<BigButton>(view, u"openBackupButton"_s), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage().is, Case::list, loadTimeout);
}

void TestPasswordView::escapeGoesBack()
{
    PasswordView view(*m_model);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto* field = child<QLineEdit>(view, u"passwordField"_s);
    type(field, quillo::testing::backupPassword);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Escape);  // while the keys are derived: they are dropped
    QCOMPARE(m_model->stage().is, Case::choose);
    // Lets the derivation run to its end, so that a late result has had its chance to move the
    // stage away from the chooser.
    quillo::finishBackgroundWork();
    QCOMPARE(m_model->stage().is, Case::choose);
    QVERIFY(!m_model->store());
}

QTEST_MAIN(TestPasswordView)
#include "TestPasswordView.moc"
