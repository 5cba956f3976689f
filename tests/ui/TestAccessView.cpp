#include <memory>

#include <QDir>
#include <QLabel>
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
#include "ui/AccessView.h"
#include "ui/BigButton.h"

using namespace Qt::StringLiterals;
using quillo::AccessView;
using quillo::BigButton;
using quillo::FakeWorkspace;
using quillo::Model;
using quillo::tools::HistoryWriter;
namespace L = quillo::L;
using Case = quillo::Model::Stage::Case;

namespace {

constexpr int loadTimeout = 20000;

QString messagesFolder()
{
    return QDir::home().filePath(u"Library/Messages"_s);
}

void writeHistory()
{
    HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    const qint64 chat = history.addChat({ ann });
    history.addMessage({ .chat = chat, .handle = ann, .date = 700000000, .text = u"hello"_s });
    history.finish();
}

using quillo::testing::child;

}  // namespace

class TestAccessView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void showsTheTexts();
    void stepsAreNumberedInOrder();
    void sizes();
    void openShowsTheMessagesFolder_data();
    void openShowsTheMessagesFolder();
    void retryWithoutAccessStays();
    void retryWithAccessMovesOn();
    void explanationIsNeverCut();
    void tabReachesEveryButton();

private:
    std::shared_ptr<Model> m_model;
    FakeWorkspace m_workspace;
};

void TestAccessView::initTestCase()
{
    qputenv("LANGUAGE", "en");
}

void TestAccessView::init()
{
    QVERIFY(QDir(QDir::home().filePath(u"Library"_s)).removeRecursively());
    m_workspace.requests.clear();
    m_model = Model::create(std::make_shared<quillo::MemoryAddressBook>(), std::make_shared<quillo::FakeUserSession>());
    m_model->setStage({ Case::access });
}

void TestAccessView::cleanup()
{
    m_model.reset();
    quillo::finishBackgroundWork();
}

void TestAccessView::showsTheTexts()
{
    AccessView view(*m_model, m_workspace);
    QCOMPARE(child<QLabel>(view, u"accessTitle"_s)->text(), u"Let Quillo Export read Messages"_s);
    QCOMPARE(child<QLabel>(view, u"accessBody"_s)->text(), L::t(u"access.body"_s));
    QCOMPARE(child<BigButton>(view, u"openButton"_s)->text(), L::t(u"access.open"_s));
    QVERIFY(child<BigButton>(view, u"openButton"_s)->isPrimary());
    QCOMPARE(child<BigButton>(view, u"retryButton"_s)->text(), u"I’ve allowed it, try again"_s);
    QVERIFY(!child<BigButton>(view, u"retryButton"_s)->isPrimary());
    QCOMPARE(child<QLabel>(view, u"relaunchHint"_s)->text(), L::t(u"access.relaunch"_s));
    QCOMPARE(child<BigButton>(view, u"retryButton"_s)->accessibleName(), L::t(u"access.retry"_s));
}

void TestAccessView::stepsAreNumberedInOrder()
{
    AccessView view(*m_model, m_workspace);
    view.resize(560, 560);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    int previous = -1;
    for (int number = 1; number <= 3; ++number) {
        const QString digit = QString::number(number);
        auto* badge = child<QLabel>(view, u"stepBadge"_s + digit);
        auto* text = child<QLabel>(view, u"stepText"_s + digit);
        QCOMPARE(badge->text(), digit);
        QCOMPARE(text->text(), L::t(u"access.step"_s + digit));
        const int top = badge->mapTo(&view, QPoint(0, 0)).y();
        QVERIFY(top > previous);
        QCOMPARE(text->mapTo(&view, QPoint(0, 0)).y(), top);
        previous = top;
    }
}

void TestAccessView::sizes()
{
    AccessView view(*m_model, m_workspace);
    view.resize(560, 560);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* badge = child<QLabel>(view, u"stepBadge1"_s);
    QCOMPARE(badge->size(), QSize(22, 22));
    QCOMPARE(badge->font().pointSizeF(), 12 * 0.75);
    QCOMPARE(badge->font().weight(), QFont::Bold);
    QCOMPARE(child<QLabel>(view, u"accessIcon"_s)->size(), QSize(40, 40));
    QCOMPARE(child<QLabel>(view, u"accessTitle"_s)->font().pointSizeF(), 24 * 0.75);
    QCOMPARE(child<QLabel>(view, u"stepText2"_s)->font().pointSizeF(), 14 * 0.75);
    QCOMPARE(child<QLabel>(view, u"relaunchHint"_s)->font().pointSizeF(), 12 * 0.75);
    // Badge and text 10 apart; the column padded by 26 with its buttons at the bottom, 18 apart.
    auto* text = child<QLabel>(view, u"stepText1"_s);
    QCOMPARE(text->mapTo(&view, QPoint(0, 0)).x() - badge->mapTo(&view, QPoint(22, 0)).x(), 10);
    QCOMPARE(child<QLabel>(view, u"accessIcon"_s)->pos(), QPoint(26, 26));
    auto* open = child<BigButton>(view, u"openButton"_s);
    auto* retry = child<BigButton>(view, u"retryButton"_s);
    QCOMPARE(open->width(), 560 - 2 * 26);
    QCOMPARE(retry->y() - open->geometry().bottom() - 1, 18);
    auto* hint = child<QLabel>(view, u"relaunchHint"_s);
    QCOMPARE(hint->geometry().bottom() + 1, 560 - 26);
}

void TestAccessView::openShowsTheMessagesFolder_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("history folder present") << true;
    QTest::newRow("history folder missing") << false;
}

void TestAccessView::openShowsTheMessagesFolder()
{
    QFETCH(bool, folderExists);
    if (folderExists) {
        QVERIFY(QDir().mkpath(messagesFolder()));
    }
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QSignalSpy changes(m_model.get(), &Model::objectWillChange);
    QTest::mouseClick(child<BigButton>(view, u"openButton"_s), Qt::LeftButton);
    const QString folder = folderExists ? messagesFolder() : QDir::homePath();
    QCOMPARE(m_workspace.requests, QStringList { u"open "_s + QUrl::fromLocalFile(folder).toString() });
    QCOMPARE(changes.count(), 0);
    QCOMPARE(m_model->stage().is, Case::access);
}

void TestAccessView::retryWithoutAccessStays()
{
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(child<BigButton>(view, u"retryButton"_s), Qt::LeftButton);
    QCOMPARE(m_model->stage().is, Case::access);
    QVERIFY(m_workspace.requests.isEmpty());
}

void TestAccessView::retryWithAccessMovesOn()
{
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    writeHistory();
    // Nothing polls in this model: only the button can move it on.
    QCOMPARE(m_model->stage().is, Case::access);
    QTest::mouseClick(child<BigButton>(view, u"retryButton"_s), Qt::LeftButton);
    QCOMPARE(m_model->stage().is, Case::loading);
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage().is, Case::list, loadTimeout);
    QCOMPARE(m_model->conversations().size(), 1);
}

void TestAccessView::explanationIsNeverCut()
{
    AccessView view(*m_model, m_workspace);
    view.resize(300, 240);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* body = child<QLabel>(view, u"accessBody"_s);
    const int oneLine = QFontMetrics(body->font()).height();
    QTRY_VERIFY(body->height() >= body->heightForWidth(body->width()));
    QVERIFY(body->width() <= 300 - 2 * 26);
    QVERIFY(body->height() > 3 * oneLine);
    // Everything below it is still on the screen.
    auto* hint = child<QLabel>(view, u"relaunchHint"_s);
    QVERIFY(hint->geometry().bottom() < view.height());
    QVERIFY(hint->height() >= hint->heightForWidth(hint->width()));
}

void TestAccessView::tabReachesEveryButton()
{
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QSet<QString> reached;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Tab);
        if (QWidget* focused = QApplication::focusWidget()) {
            reached.insert(focused->objectName());
        }
    }
    QCOMPARE(reached, (QSet<QString> { u"openButton"_s, u"retryButton"_s }));
}

QTEST_MAIN(TestAccessView)
#include "TestAccessView.moc"
