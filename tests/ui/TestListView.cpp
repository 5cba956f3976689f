#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <unicode/locid.h>

#include "l10n/L10n.h"
#include "model/Background.h"
#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/Child.h"
#include "tests/support/SampleBackups.h"
#include "tests/support/SolidText.h"
#include "tools/HistoryWriter.h"
#include "ui/BigButton.h"
#include "ui/ConversationDelegate.h"
#include "ui/ConversationListModel.h"
#include "ui/ListView.h"
#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;
using quillo::BigButton;
using quillo::ContactsAuthorization;
namespace L = quillo::L;
using quillo::Conversation;
using quillo::ListView;
using quillo::MemoryAddressBook;
using quillo::Model;
using quillo::tools::HistoryWriter;
using quillo::ui::ConversationDelegate;
using quillo::ui::ConversationListModel;
using Case = quillo::Model::Stage::Case;

namespace {

constexpr int loadTimeout = 20000;
// 2023-03-08 12:00 UTC, in seconds since 2001-01-01: the same day in every time zone of the test hosts.
constexpr qint64 march8 = 699969600;

// Three conversations, newest first: the group "Team" with `teamMessages` messages, then Ann
// (a phone number) and Bob (an address), one message each.
void writeHistory(int teamMessages = 3)
{
    HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    const qint64 bob = history.addHandle(u"bob@example.com"_s);
    const qint64 withAnn = history.addChat({ ann });
    const qint64 withBob = history.addChat({ bob });
    const qint64 team = history.addChat({ ann, bob }, u"Team"_s);
    history.addMessage({ .chat = withBob, .handle = bob, .date = march8 - 200, .text = u"hi"_s });
    history.addMessage({ .chat = withAnn, .handle = ann, .date = march8 - 100, .text = u"hello"_s });
    for (int i = 0; i < teamMessages; ++i) {
        history.addMessage({ .chat = team, .handle = ann, .date = march8 + i, .text = u"news"_s });
    }
    history.finish();
}

std::shared_ptr<Model> loadedModel(std::shared_ptr<MemoryAddressBook> book = std::make_shared<MemoryAddressBook>())
{
    auto user = std::make_shared<quillo::FakeUserSession>();
    user->home = QDir::homePath();
    user->downloads = QDir::home().filePath(u"Downloads"_s);
    QDir().mkpath(user->downloads);
    std::shared_ptr<Model> model = Model::create(std::move(book), std::move(user));
    model->start();
    if (!QTest::qWaitFor([&] { return model->stage().is == Case::list; }, loadTimeout)) {
        qFatal("the conversations were never listed");
    }
    return model;
}

QStringList titles(const QModelIndexList& indexes)
{
    QStringList found;
    for (const QModelIndex& index : indexes) {
        found.append(index.data().toString());
    }
    return found;
}

QStringList visibleTitles(QListView* list)
{
    QModelIndexList rows;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        rows.append(list->model()->index(row, 0));
    }
    return titles(rows);
}

QStringList selectedTitles(QListView* list)
{
    return titles(list->selectionModel()->selectedIndexes());
}

QModelIndex rowTitled(QListView* list, const QString& title)
{
    const QModelIndexList found
        = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, title, 1, Qt::MatchExactly);
    return found.isEmpty() ? QModelIndex() : found.first();
}

void clickRow(QListView* list, const QString& title)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(rowTitled(list, title)).center());
}

}  // namespace

class TestListView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void emptyStoreShowsTheMessage_data();
    void emptyStoreShowsTheMessage();
    void bannerFollowsContactsStatus_data();
    void bannerFollowsContactsStatus();
    void bannerCanBeClosed();
    void allowAsksForContacts();
    void allowWithoutAnAddressBookSaysWhereNamesComeFrom();
    void searchWritesEveryKeystroke();
    void outsideQueryShowsInTheField();
    void saveWaitsForASelection();
    void savingDisablesButKeepsOpacity();
    void selectionSurvivesAHidingSearch();
    void modelSelectionShowsInTheList();
    void arrowKeysMoveTheSelection();
    void tabReachesEveryControl();
    void selectedRowIsReadable_data();
    void selectedRowIsReadable();
    void returnOnTheSaveButtonSaves();
    void rowTextsFollowTheLocale();
    void avatarLetter_data();
    void avatarLetter();
    void listModelIsSound();
    void saysWhichHistoryIsOpen();
    void offersAnotherHistory_data();
    void offersAnotherHistory();
    void enteringTheListFramesARow_data();
    void enteringTheListFramesARow();

private:
    // Loads the history written into the home folder and shows the list screen on it.
    void open(std::shared_ptr<MemoryAddressBook> book = std::make_shared<MemoryAddressBook>());
    void show();
    template <typename T> T* child(const QString& name) const;
    QListView* list() const { return child<QListView>(u"conversationList"_s); }
    QLineEdit* search() const { return child<QLineEdit>(u"searchField"_s); }
    BigButton* save() const { return child<BigButton>(u"saveButton"_s); }

    std::shared_ptr<Model> m_model;
    std::unique_ptr<ListView> m_view;
};

void TestListView::initTestCase()
{
    // The texts follow the language chosen from LANGUAGE; dates and counts follow ICU's default
    // locale, which the list reads when it is made.
    qputenv("LANGUAGE", "en");
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    QVERIFY(U_SUCCESS(status));
}

void TestListView::init()
{
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(QDir::homePath()));
}

void TestListView::cleanup()
{
    m_view.reset();
    m_model.reset();
    quillo::finishBackgroundWork();
}

void TestListView::open(std::shared_ptr<MemoryAddressBook> book)
{
    m_model = loadedModel(std::move(book));
    show();
}

void TestListView::show()
{
    m_view = std::make_unique<ListView>(*m_model);
    m_view->resize(560, 560);
    m_view->show();
    if (!QTest::qWaitForWindowExposed(m_view.get())) {
        qFatal("the list screen was never shown");
    }
}

template <typename T> T* TestListView::child(const QString& name) const
{
    return quillo::testing::child<T>(*m_view, name);
}

void TestListView::emptyStoreShowsTheMessage_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("no search") << QString();
    QTest::newRow("search") << u"ann"_s;
}

void TestListView::emptyStoreShowsTheMessage()
{
    QFETCH(QString, query);
    HistoryWriter(QDir::homePath()).finish();
    m_model = loadedModel();
    m_model->setQuery(query);
    show();
    QLabel* empty = child<QLabel>(u"emptyMessage"_s);
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->text(), u"No conversations in this history."_s);
    QVERIFY(!list()->isVisible());
}

void TestListView::bannerFollowsContactsStatus_data()
{
    QTest::addColumn<ContactsAuthorization>("status");
    QTest::addColumn<bool>("shown");
    QTest::newRow("not determined") << ContactsAuthorization::notDetermined << true;
    QTest::newRow("restricted") << ContactsAuthorization::restricted << true;
    QTest::newRow("denied") << ContactsAuthorization::denied << true;
    QTest::newRow("authorized") << ContactsAuthorization::authorized << false;
}

void TestListView::bannerFollowsContactsStatus()
{
    QFETCH(ContactsAuthorization, status);
    QFETCH(bool, shown);
    writeHistory();
    auto book = std::make_shared<MemoryAddressBook>();
    book->setStatus(status);
    open(book);
    QCOMPARE(child<QWidget>(u"contactsBanner"_s)->isVisible(), shown);
    QCOMPARE(child<QPushButton>(u"allowContactsButton"_s)->text(), u"Where do names come from?"_s);
}

void TestListView::bannerCanBeClosed()
{
    writeHistory();
    auto book = std::make_shared<MemoryAddressBook>();
    book->setStatus(ContactsAuthorization::denied);
    open(book);
    QWidget* banner = child<QWidget>(u"contactsBanner"_s);
    QVERIFY(banner->isVisible());
    auto* close = child<QAbstractButton>(u"closeContactsButton"_s);
    QCOMPARE(close->accessibleName(), u"Close"_s);
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!banner->isVisible());
    // It stays away while the model changes.
    m_model->setQuery(u"t"_s);
    QTRY_COMPARE(visibleTitles(list()), QStringList { u"Team"_s });
    QVERIFY(!banner->isVisible());
}

void TestListView::allowAsksForContacts()
{
    writeHistory();
    auto book = std::make_shared<MemoryAddressBook>();
    book->setStatus(ContactsAuthorization::notDetermined);
    open(book);
    QWidget* banner = child<QWidget>(u"contactsBanner"_s);
    QVERIFY(banner->isVisible());
    // The user grants access in the system's prompt that the click brings up.
    book->setStatus(ContactsAuthorization::authorized);
    QTest::mouseClick(child<QPushButton>(u"allowContactsButton"_s), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_model->contacts(), ContactsAuthorization::authorized, loadTimeout);
    QTRY_VERIFY(!banner->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage().is, Case::list, loadTimeout);
}

void TestListView::allowWithoutAnAddressBookSaysWhereNamesComeFrom()
{
    writeHistory();
    auto book = std::make_shared<MemoryAddressBook>();
    book->setStatus(ContactsAuthorization::restricted);
    book->setAccessAnswer(false);
    open(book);
    QWidget* banner = child<QWidget>(u"contactsBanner"_s);
    auto* where = child<QLabel>(u"contactsWhere"_s);
    QVERIFY(banner->isVisible());
    QVERIFY(!where->isVisible());
    const int closedHeight = banner->height();
    QTest::mouseClick(child<QPushButton>(u"allowContactsButton"_s), Qt::LeftButton);
    QVERIFY(where->isVisible());
    QCOMPARE(where->text(), L::t(u"contacts.where"_s));
    QVERIFY(where->text().contains(u"Contacts application"_s));
    // The answer leaves the banner, now taller by the whole explanation, in place.
    QTRY_VERIFY(banner->height() >= closedHeight + where->heightForWidth(where->width()));
    QTest::qWait(50);
    QCOMPARE(m_model->contacts(), ContactsAuthorization::restricted);
    QVERIFY(banner->isVisible());
    QVERIFY(where->isVisible());
}

void TestListView::searchWritesEveryKeystroke()
{
    writeHistory();
    open();
    QCOMPARE(search()->placeholderText(), u"Search"_s);
    QTest::keyClick(search(), Qt::Key_T);
    QCOMPARE(m_model->query(), u"t"_s);
    QTest::keyClick(search(), Qt::Key_E);
    QCOMPARE(m_model->query(), u"te"_s);
    QTRY_COMPARE(visibleTitles(list()), QStringList { u"Team"_s });
    // No match gives an empty list, not the message of an empty store.
    QTest::keyClick(search(), Qt::Key_X);
    QCOMPARE(m_model->query(), u"tex"_s);
    QTRY_COMPARE(list()->model()->rowCount(), 0);
    QVERIFY(list()->isVisible());
    QVERIFY(!child<QLabel>(u"emptyMessage"_s)->isVisible());
    search()->selectAll();
    QTest::keyClick(search(), Qt::Key_Backspace);
    QCOMPARE(m_model->query(), QString());
    QTRY_COMPARE(list()->model()->rowCount(), 3);
}

void TestListView::outsideQueryShowsInTheField()
{
    writeHistory();
    open();
    QTest::keyClicks(search(), u"team"_s);
    search()->setCursorPosition(2);
    m_model->setSelected(m_model->conversations().first());
    QTRY_COMPARE(selectedTitles(list()), QStringList { u"Team"_s });
    QCOMPARE(search()->cursorPosition(), 2);
    m_model->setQuery(u"bob"_s);
    QTRY_COMPARE(search()->text(), u"bob"_s);
    QTRY_COMPARE(visibleTitles(list()), QStringList { u"bob@example.com"_s });
}

void TestListView::saveWaitsForASelection()
{
    writeHistory();
    open();
    QCOMPARE(save()->text(), u"Save conversation"_s);
    QVERIFY(!save()->isEnabled());
    QCOMPARE(save()->opacity(), 0.45);
    QTest::mouseClick(save(), Qt::LeftButton);
    QCOMPARE(m_model->stage().is, Case::list);

    clickRow(list(), u"Team"_s);
    QVERIFY(m_model->selected().has_value());
    QCOMPARE(m_model->selected()->title, u"Team"_s);
    QTRY_VERIFY(save()->isEnabled());
    QCOMPARE(save()->opacity(), 1.0);
}

void TestListView::savingDisablesButKeepsOpacity()
{
    writeHistory();
    m_model = loadedModel();
    m_model->setSelected(m_model->conversations().first());
    m_model->setStage({ Case::saving });
    show();
    QCOMPARE(save()->text(), u"Exporting…"_s);
    QVERIFY(!save()->isEnabled());
    QCOMPARE(save()->opacity(), 1.0);
    QTest::mouseClick(save(), Qt::LeftButton);
    QCOMPARE(m_model->stage().is, Case::saving);

    m_model->setStage({ Case::list });
    QTRY_COMPARE(save()->text(), u"Save conversation"_s);
    QVERIFY(save()->isEnabled());
}

void TestListView::selectionSurvivesAHidingSearch()
{
    writeHistory();
    open();
    clickRow(list(), u"Team"_s);
    const std::optional<Conversation> chosen = m_model->selected();
    QVERIFY(chosen.has_value());

    QTest::keyClicks(search(), u"bob"_s);
    QTRY_COMPARE(visibleTitles(list()), QStringList { u"bob@example.com"_s });
    QVERIFY(selectedTitles(list()).isEmpty());
    QCOMPARE(m_model->selected(), chosen);
    QVERIFY(save()->isEnabled());

    m_model->setQuery(QString());
    QTRY_COMPARE(list()->model()->rowCount(), 3);
    QCOMPARE(selectedTitles(list()), QStringList { u"Team"_s });
    QCOMPARE(m_model->selected(), chosen);

    // A row picked in a filtered list selects that conversation of the whole list.
    m_model->setQuery(u"+33"_s);
    QTRY_COMPARE(list()->model()->rowCount(), 1);
    clickRow(list(), u"+33612345678"_s);
    QCOMPARE(m_model->selected(), std::optional<Conversation>(m_model->conversations()[1]));
}

void TestListView::modelSelectionShowsInTheList()
{
    writeHistory();
    open();
    // Showing the model's selection, and its first message's time, writes nothing back into the
    // model: the writes are the two selections, the time and the empty periods the model reads.
    QSignalSpy writes(m_model.get(), &Model::objectWillChange);
    m_model->setSelected(m_model->conversations()[2]);
    QTRY_COMPARE(selectedTitles(list()), QStringList { u"bob@example.com"_s });
    QTRY_VERIFY(m_model->firstMessage().has_value());
    quillo::finishBackgroundWork();
    QTest::qWait(20);
    m_model->setSelected(std::nullopt);
    QTRY_VERIFY(selectedTitles(list()).isEmpty());
    QCOMPARE(writes.size(), 4);
    QCOMPARE(m_model->selected(), std::nullopt);
}

void TestListView::arrowKeysMoveTheSelection()
{
    writeHistory();
    open();
    clickRow(list(), u"Team"_s);
    QTest::keyClick(list(), Qt::Key_Down);
    QCOMPARE(m_model->selected()->title, u"+33612345678"_s);
    QTRY_COMPARE(selectedTitles(list()), QStringList { u"+33612345678"_s });
    QTest::keyClick(list(), Qt::Key_Down);
    QCOMPARE(m_model->selected()->title, u"bob@example.com"_s);
    QTest::keyClick(list(), Qt::Key_Up);
    QCOMPARE(m_model->selected()->title, u"+33612345678"_s);
    QTRY_COMPARE(selectedTitles(list()), QStringList { u"+33612345678"_s });
}

void TestListView::tabReachesEveryControl()
{
    writeHistory();
    auto book = std::make_shared<MemoryAddressBook>();
    book->setStatus(ContactsAuthorization::denied);
    m_model = loadedModel(book);
    // A disabled save button takes no focus, nor do the period's dates before the span is known.
    m_model->setSelected(m_model->conversations().first());
    QTRY_VERIFY(m_model->firstMessage().has_value());
    show();
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    QWidget* allow = child<QWidget>(u"allowContactsButton"_s);
    allow->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(allow->hasFocus());
    for (const QString& next : { u"closeContactsButton"_s, u"searchField"_s, u"conversationList"_s, u"periodChoice"_s,
             u"periodFrom"_s, u"periodTo"_s, u"saveButton"_s }) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
        QVERIFY(!QApplication::focusWidget()->accessibleName().isEmpty());
    }
}

void TestListView::selectedRowIsReadable_data()
{
    QTest::addColumn<QColor>("highlight");
    QTest::addColumn<QColor>("highlightedText");
    QTest::addColumn<QColor>("base");
    QTest::newRow("the default palette") << QColor() << QColor() << QColor();
    QTest::newRow("white on a mid blue") << QColor(0x35, 0x84, 0xE4) << QColor(Qt::white) << QColor(Qt::white);
    QTest::newRow("black on a light blue") << QColor(0x7A, 0xB0, 0xF0) << QColor(Qt::black) << QColor(Qt::white);
    QTest::newRow("dark list") << QColor(0x2F, 0x6F, 0xD0) << QColor(0xF2, 0xF2, 0xF2) << QColor(0x2A, 0x2A, 0x2A);
}

void TestListView::selectedRowIsReadable()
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
    QApplication::setPalette(palette);
    writeHistory();
    m_model = loadedModel();
    m_model->setSelected(m_model->conversations().first());
    show();
    const QRect row = list()->visualRect(list()->model()->index(0, 0));
    const QImage shot = list()->viewport()->grab(row).toImage().scaled(row.size());
    QApplication::setPalette(original);
    // Left of the avatar, inside the selection; then the strongest pixel of the texts.
    const QColor fill = shot.pixelColor(9, row.height() / 2);
    qreal strongest = 1;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 60; x < shot.width(); ++x) {
            strongest = std::max(strongest, quillo::ui::contrast(shot.pixelColor(x, y), fill));
        }
    }
    QVERIFY2(strongest >= 4.5, qPrintable(fill.name() + u" "_s + QString::number(strongest)));
    QVERIFY(fill != palette.color(QPalette::Active, QPalette::Base));
}

void TestListView::returnOnTheSaveButtonSaves()
{
    writeHistory();
    m_model = loadedModel();
    m_model->setSelected(m_model->conversations().first());
    show();
    save()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(save(), Qt::Key_Return);
    QCOMPARE(m_model->stage().is, Case::saving);
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage().is, Case::done, loadTimeout);
}

void TestListView::rowTextsFollowTheLocale()
{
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
    QCOMPARE(group.alpha(), quillo::ui::withOpacity(Qt::black, 0.18).alpha());
    QVERIFY(group.hue() > 260 && group.hue() < 300);
    QCOMPARE(ConversationDelegate::avatarFill(false), quillo::ui::withOpacity(quillo::ui::blue(), 0.18));
}

void TestListView::avatarLetter_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("letter");
    QTest::newRow("lower case") << u"zoé"_s << u"Z"_s;
    QTest::newRow("accented") << u"émile"_s << u"É"_s;
    QTest::newRow("combining accent") << u"e\u0301mile"_s << u"E\u0301"_s;
    QTest::newRow("emoji") << u"👩‍👩‍👧 family"_s << u"👩‍👩‍👧"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestListView::avatarLetter()
{
    QFETCH(QString, title);
    QFETCH(QString, letter);
    QCOMPARE(ConversationListModel::avatarLetter(title), letter);
}

void TestListView::listModelIsSound()
{
    writeHistory();
    m_model = loadedModel();
    ConversationListModel rows;
    const QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    rows.setConversations(m_model->conversations());
    QCOMPARE(rows.rowCount(), 3);
    // Rows equal to the ones shown leave the list as it is, its selection and scrolling included.
    rows.setConversations(m_model->conversations());
    QCOMPARE(resets.size(), 1);
    m_model->setQuery(u"team"_s);
    rows.setConversations(m_model->filtered());
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.rowOf(m_model->conversations().first().id), 0);
    QCOMPARE(rows.rowOf(u"p:nobody"_s), -1);
}

void TestListView::saysWhichHistoryIsOpen()
{
    writeHistory();
    open();
    auto* line = child<QLabel>(u"openHistory"_s);
    QCOMPARE(line->text(), L::t(u"list.live"_s));
    QCOMPARE(line->text(), u"From the \u201CLibrary/Messages\u201D folder in your home folder"_s);

    const QString backup = QDir::home().filePath(u"backup"_s);
    quillo::testing::writeBackupOf(QDir::home().filePath(u"Library/Messages/chat.db"_s), backup);
    m_model->readBackup(backup);
    m_model->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage().is, Case::list, loadTimeout);
    // The backup's device name and its date, in the locale's medium style.
    const QString date = quillo::ui::ConversationListModel().date(756'000'000);
    QVERIFY(date.endsWith(u", 2024"_s));
    QTRY_COMPARE(line->text(), u"From the iPhone backup: Quillo\u2019s iPhone, "_s + date);
}

void TestListView::offersAnotherHistory_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("click") << false;
    QTest::newRow("Return") << true;
}

void TestListView::offersAnotherHistory()
{
    QFETCH(bool, byKeyboard);
    writeHistory();
    open();
    auto* other = child<QPushButton>(u"otherHistoryButton"_s);
    QCOMPARE(other->text(), u"Open another history"_s);
    QCOMPARE(other->accessibleName(), other->text());
    m_model->setStage({ Case::saving });
    QTRY_VERIFY(!other->isEnabled());
    m_model->setStage({ Case::list });
    QTRY_VERIFY(other->isEnabled());
    if (byKeyboard) {
        other->setFocus(Qt::TabFocusReason);
        QTest::keyClick(other, Qt::Key_Return);
    } else {
        QTest::mouseClick(other, Qt::LeftButton);
    }
    QCOMPARE(m_model->stage().is, Case::choose);
    QCOMPARE(m_model->conversations().size(), 3);  // the history stays open behind the chooser
}

void TestListView::enteringTheListFramesARow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("selected");
    QTest::newRow("Space selects the framed row") << static_cast<int>(Qt::Key_Space) << QStringList { u"Team"_s };
    QTest::newRow("Down moves on and selects") << static_cast<int>(Qt::Key_Down) << QStringList { u"+33612345678"_s };
    QTest::newRow("Tab leaves it unselected") << static_cast<int>(Qt::Key_Tab) << QStringList {};
}

void TestListView::enteringTheListFramesARow()
{
    QFETCH(int, key);
    QFETCH(QStringList, selected);
    writeHistory();
    open();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    QCOMPARE(QApplication::focusWidget(), search());
    QTest::keyClick(search(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list());
    // The first row is current, framed by the focus ring, and not selected.
    QCOMPARE(list()->currentIndex().row(), 0);
    QVERIFY(selectedTitles(list()).isEmpty());
    QVERIFY(!m_model->selected());
    const QRect row = list()->visualRect(list()->currentIndex());
    const QImage shot = list()->viewport()->grab(row).toImage().scaled(row.size());
    const QColor base = list()->palette().color(QPalette::Base);
    const QColor ring = shot.pixelColor(7, row.height() / 2);
    QVERIFY2(quillo::ui::contrast(ring, base) >= quillo::ui::distinctContrast,
        qPrintable(ring.name() + u" on "_s + base.name()));
    QTest::keyClick(list(), Qt::Key(key));
    QCOMPARE(selectedTitles(list()), selected);
    QCOMPARE(m_model->selected().has_value(), !selected.isEmpty());
}

QTEST_MAIN(TestListView)
#include "TestListView.moc"
