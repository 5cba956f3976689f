/*
 * Checks the rows of the conversation list from two sides: the pixels painted for a selected row,
 * and the data the list model gives for texts, dates, avatar letters and row lookups. The painting
 * test swaps the application's palette, grabs the first row and measures contrast in the image.
 * The others ask the model or the delegate directly. The history is written before a model is
 * loaded from it, and the view is shown after that.
 */
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "tests/support/SolidText.h"
#include "tests/ui/ListScreen.h"
#include "ui/ConversationDelegate.h"
#include "ui/ConversationListModel.h"
#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;
using quillo::ui::ConversationDelegate;
using quillo::ui::ConversationListModel;

class TestListRows : public quillo::testing::ListScreenTest
{
    Q_OBJECT

private Q_SLOTS:
    void selectedRowIsReadable_data();
    void selectedRowIsReadable();
    void rowTextsFollowTheLocale();
    void avatarLetter_data();
    void avatarLetter();
    void listModelIsSound();
};

void TestListRows::selectedRowIsReadable_data()
{
    QTest::addColumn<QColor>("highlight");
    QTest::addColumn<QColor>("highlightedText");
    QTest::addColumn<QColor>("base");
    // Invalid colours mean that the application's own palette is left as it is.
    QTest::newRow("the default palette") << QColor() << QColor() << QColor();
    QTest::newRow("white on a mid blue") << QColor(0x35, 0x84, 0xE4) << QColor(Qt::white) << QColor(Qt::white);
    QTest::newRow("black on a light blue") << QColor(0x7A, 0xB0, 0xF0) << QColor(Qt::black) << QColor(Qt::white);
    QTest::newRow("dark list") << QColor(0x2F, 0x6F, 0xD0) << QColor(0xF2, 0xF2, 0xF2) << QColor(0x2A, 0x2A, 0x2A);
}

void TestListRows::selectedRowIsReadable()
{
    const quillo::testing::SolidText solid;
    QFETCH(QColor, highlight);
    QFETCH(QColor, highlightedText);
    QFETCH(QColor, base);
    const QPalette original = QApplication::palette();
    QPalette palette = original;
    if (highlight.isValid()) {
        palette.setColor(QPalette::Highlight, highlight);
        palette.setColor(QPalette::HighlightedText, highlightedText);
        palette.setColor(QPalette::Base, base);
    }
    // Set before the view is shown, so the row is painted with these colours from the start.
    QApplication::setPalette(palette);
    writeHistory();
    m_model = loadedModel();
    m_model->setSelected(m_model->conversations().first());
    show();
    const QRect row = list()->visualRect(list()->model()->index(0, 0));
    // On a high-density screen the grab has more pixels than the row has units: at a factor of 2,
    // a row 60 high comes out 120 high. Scaling back lets the positions below count in the row's
    // own units.
    const QImage shot = list()->viewport()->grab(row).toImage().scaled(row.size());
    // Put back before the checks, because a failing QVERIFY returns at once and would leave this
    // palette to the tests that follow.
    QApplication::setPalette(original);
    // Left of the avatar, inside the selection; then the strongest pixel of the texts.
    const QColor fill = shot.pixelColor(9, row.height() / 2);
    // 1 is the contrast of a colour with itself, so every pixel that differs from the fill can
    // raise it.
    qreal strongest = 1;
    for (int y = 0; y < shot.height(); ++y) {
        // Starting at 60 keeps the avatar out, whose letter could otherwise pass for readable
        // text.
        for (int x = 60; x < shot.width(); ++x) {
            strongest = std::max(strongest, quillo::ui::contrast(shot.pixelColor(x, y), fill));
        }
    }
    QVERIFY2(strongest >= 4.5, qPrintable(fill.name() + u" "_s + QString::number(strongest)));
    // Without this, a row painted as not selected could pass on the contrast of ordinary text
    // against the base.
    QVERIFY(fill != palette.color(QPalette::Active, QPalette::Base));
}

void TestListRows::rowTextsFollowTheLocale()
{
    // A count above a thousand shows that the locale's grouping is applied: 1234 must read 1,234.
    writeHistory(1234);
    open();
    const QModelIndex team = rowTitled(list(), u"Team"_s);
    QCOMPARE(team.data(ConversationListModel::DetailRole).toString(), u"Group · 1,234 messages"_s);
    QCOMPARE(team.data(ConversationListModel::DateRole).toString(), u"Mar 8, 2023"_s);
    QCOMPARE(team.data(Qt::AccessibleDescriptionRole).toString(), u"Group · 1,234 messages, Mar 8, 2023"_s);
    QVERIFY(team.data(ConversationListModel::GroupRole).toBool());
    const QModelIndex bob = rowTitled(list(), u"bob@example.com"_s);
    QCOMPARE(bob.data(ConversationListModel::DetailRole).toString(), u"1 messages"_s);
    QVERIFY(!bob.data(ConversationListModel::GroupRole).toBool());
    // Groups get a purple avatar, one-to-one conversations a blue one, both light tints.
    const QColor group = ConversationDelegate::avatarFill(true);
    // Black is there just to get the alpha that an opacity of 0.18 gives; the hue is checked
    // apart, in degrees.
    QCOMPARE(group.alpha(), quillo::ui::withOpacity(Qt::black, 0.18).alpha());
    QVERIFY(group.hue() > 260 && group.hue() < 300);
    QCOMPARE(ConversationDelegate::avatarFill(false), quillo::ui::withOpacity(quillo::ui::blue(), 0.18));
}

// The letter is the first character as a reader sees it, not the first code unit: e with a
// combining accent stays together as it is capitalised, and a family emoji keeps its joined parts.
// An empty title gives an empty letter.
void TestListRows::avatarLetter_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("letter");
    QTest::newRow("lower case") << u"zoé"_s << u"Z"_s;
    QTest::newRow("accented") << u"émile"_s << u"É"_s;
    QTest::newRow("combining accent") << u"e\u0301mile"_s << u"E\u0301"_s;
    QTest::newRow("emoji") << u"👩‍👩‍👧 family"_s << u"👩‍👩‍👧"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestListRows::avatarLetter()
{
    QFETCH(QString, title);
    QFETCH(QString, letter);
    QCOMPARE(ConversationListModel::avatarLetter(title), letter);
}

void TestListRows::listModelIsSound()
{
    writeHistory();
    m_model = loadedModel();
    ConversationListModel rows;
    // Attached before the first change, so the tester sees every one of them and reports a broken
    // model rule as a test failure. Declared after the model, it is also destroyed before it.
    const QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    rows.setConversations(m_model->conversations());
    QCOMPARE(rows.rowCount(), 3);
    // Rows equal to the ones shown leave the list as it is, its selection and scrolling included.
    rows.setConversations(m_model->conversations());
    // Two calls, one reset: the second brought the same conversations and must not count.
    QCOMPARE(resets.size(), 1);
    m_model->setQuery(u"team"_s);
    rows.setConversations(m_model->filtered());
    QCOMPARE(rows.rowCount(), 1);
    // rowOf looks among the rows on show, here the single match of the search, and gives -1 for an
    // id that is not there.
    QCOMPARE(rows.rowOf(m_model->conversations().first().id), 0);
    QCOMPARE(rows.rowOf(u"p:nobody"_s), -1);
}

QTEST_MAIN(TestListRows)
#include "TestListRows.moc"
