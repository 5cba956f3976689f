#include "ui/ListView.h"

#include <optional>

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/L10n.h"
#include "messages/Text.h"
#include "model/Model.h"
#include "ui/Accessibility.h"
#include "ui/BigButton.h"
#include "ui/ConversationDelegate.h"
#include "ui/ConversationListModel.h"
#include "ui/FocusRing.h"
#include "ui/Keyboard.h"
#include "ui/PeriodView.h"
#include "ui/PushButton.h"
#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

constexpr int padding = 22;
constexpr int spacing = 12;
constexpr int bannerPadding = 10;
constexpr qreal bannerRadius = 10;
constexpr qreal bannerTint = 0.10;
constexpr qreal listRadius = 12;
// The list sits this far inside its rounded background, so that its rectangular viewport, which
// clips the scrolling rows, lies wholly within the rounded corners.
constexpr int listInset = 6;
constexpr qreal unselectedOpacity = 0.45;

}  // namespace

ListView::ListView(Model& m, QWidget* parent)
    : QWidget(parent)
    , m_model(m)
{
    setObjectName(u"listView"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    QLabel* title = ui::makeLabel(L::t(u"list.title"_s), 22, QFont::DemiBold, false, this);
    title->setObjectName(u"listTitle"_s);
    ui::setHeading(title);
    column->addWidget(title);
    QLabel* subtitle = ui::makeLabel(L::t(u"list.sub"_s), 13, QFont::Normal, true, this);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    ui::setScreen(this, title->text(), subtitle->text());
    column->addWidget(makeHistoryLine());
    column->addWidget(makeBanner());
    column->addWidget(makeSearchField());
    column->addWidget(makeList(), 1);
    m_empty = ui::makeLabel(L::t(u"list.empty"_s), 13, QFont::Normal, true, this);
    m_empty->setObjectName(u"emptyMessage"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    column->addWidget(m_empty, 1);
    column->addWidget(new ui::PeriodView(
        m_model, [this](TimePoint time) { return m_rows->date(time); }, [] { return QDate::currentDate(); }, this));
    column->addWidget(makeSaveButton());
    ui::focusWhenShown(this, [this] { return m_search; });
    new ui::ModelObserver(m_model, this, [this] { refresh(); });
    refresh();
}

// Which history is open, and the way to open another one.
QWidget* ListView::makeHistoryLine()
{
    auto* line = new QWidget(this);
    line->setObjectName(u"historyLine"_s);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    m_history = ui::makeLabel(QString(), 12, QFont::Normal, true, line);
    m_history->setObjectName(u"openHistory"_s);
    m_history->setWordWrap(true);
    row->addWidget(m_history, 1);
    m_other = ui::makeLinkButton(L::t(u"list.other"_s), 12, line);
    m_other->setObjectName(u"otherHistoryButton"_s);
    connect(m_other, &QPushButton::clicked, this, [this] { m_model.choose(); });
    row->addWidget(m_other, 0, Qt::AlignVCenter);
    return line;
}

QWidget* ListView::makeBanner()
{
    m_banner = new ui::RoundedPanel(ui::withOpacity(ui::blue(), bannerTint), bannerRadius, this);
    m_banner->setObjectName(u"contactsBanner"_s);
    auto* column = new QVBoxLayout(m_banner);
    column->setContentsMargins(bannerPadding, bannerPadding, bannerPadding, bannerPadding);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    QLabel* ask = ui::makeLabel(L::t(u"contacts.ask"_s), 12.5, QFont::Normal, false, m_banner);
    ask->setWordWrap(true);
    row->addWidget(ask, 1);
    auto* allow = new ui::PushButton(L::t(u"contacts.allow"_s), m_banner);
    allow->setObjectName(u"allowContactsButton"_s);
    allow->setAccessibleDescription(ask->text());
    // The small control size of the design.
    allow->setFont(ui::systemFont(11));
    row->addWidget(allow, 0, Qt::AlignVCenter);
    // Names may never come: the banner can be put away for as long as the window is open.
    auto* close = new QToolButton(m_banner);
    close->setObjectName(u"closeContactsButton"_s);
    close->setText(u"\u00D7"_s);
    close->setAutoRaise(true);
    close->setAccessibleName(L::t(u"contacts.close"_s));
    close->setToolTip(close->accessibleName());
    connect(close, &QToolButton::clicked, this, [this] {
        m_bannerClosed = true;
        m_banner->hide();
    });
    row->addWidget(close, 0, Qt::AlignVCenter);
    // No desktop asks for permission to read its address book: where there is none, the button
    // also says in the banner where names come from, and the banner goes once a book answers.
    QLabel* where = ui::makeLabel(L::t(u"contacts.where"_s), 12.5, QFont::Normal, false, m_banner);
    where->setObjectName(u"contactsWhere"_s);
    where->setWordWrap(true);
    where->hide();
    column->addWidget(where);
    connect(allow, &QPushButton::clicked, this, [this, where] {
        where->show();
        m_model.askContacts();
    });
    return m_banner;
}

QWidget* ListView::makeSearchField()
{
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"searchField"_s);
    m_search->setPlaceholderText(L::t(u"list.search"_s));
    m_search->setAccessibleName(m_search->placeholderText());
    QPalette colours = m_search->palette();
    colours.setColor(QPalette::PlaceholderText,
        ui::readableOn(
            colours.color(QPalette::PlaceholderText), colours.color(QPalette::Base), colours.color(QPalette::Text)));
    m_search->setPalette(colours);
    ui::frameField(m_search);
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setQuery(text); });
    return m_search;
}

QWidget* ListView::makeList()
{
    m_listPanel = new ui::RoundedPanel(palette().color(QPalette::Base), listRadius, this);
    auto* frame = new QVBoxLayout(m_listPanel);
    frame->setContentsMargins(listInset, listInset, listInset, listInset);
    m_list = new QListView(m_listPanel);
    m_list->setObjectName(u"conversationList"_s);
    m_list->setAccessibleName(L::t(u"list.title"_s));
    m_rows = new ui::ConversationListModel(m_list);
    m_list->setModel(m_rows);
    auto* rowLook = new ui::ConversationDelegate(m_list);
    m_list->setItemDelegate(rowLook);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAlternatingRowColors(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    frame->addWidget(m_list);
    // The list asks for no height beyond one row: it takes what the screen leaves over, and gives
    // way first in a small window, so that the save button stays in sight.
    m_listPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    m_listPanel->setMinimumHeight(rowLook->sizeHint({}, {}).height() + 2 * listInset);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_showing) {
            writeSelection();
        }
    });
    return m_listPanel;
}

QWidget* ListView::makeSaveButton()
{
    m_save = new BigButton(
        L::t(u"save"_s), true, [this] { m_model.save(); }, this);
    m_save->setObjectName(u"saveButton"_s);
    return m_save;
}

void ListView::refresh()
{
    showHistory();
    m_banner->setVisible(!m_bannerClosed && m_model.contacts() != ContactsAuthorization::authorized);
    showQuery();
    const bool empty = m_model.conversations().isEmpty();
    m_empty->setVisible(empty);
    m_listPanel->setVisible(!empty);
    showRows();
    showSaveButton();
}

void ListView::showHistory()
{
    const std::optional<backup::Info>& backup = m_model.openBackup();
    QString text = L::t(u"list.live"_s);
    if (backup) {
        text = L::t(u"list.backup"_s) + u' ' + backup->deviceName + u", "_s + m_rows->date(backup->date);
    }
    m_history->setText(text);
    m_other->setEnabled(m_model.stage().is != Model::Stage::Case::saving);
}

void ListView::showQuery()
{
    // Setting the text moves the cursor to the end: only an outside change of the query does it.
    if (m_search->text() != m_model.query()) {
        m_search->setText(m_model.query());
    }
}

void ListView::showRows()
{
    m_showing = true;
    m_rows->setConversations(m_model.filtered());
    showSelection();
    m_showing = false;
}

// Selects the row of the model's selected conversation, or none when it is none or hidden by the
// search; the model's selection itself stays as it is.
void ListView::showSelection()
{
    const std::optional<Conversation>& selected = m_model.selected();
    const int row = selected ? m_rows->rowOf(selected->id) : -1;
    QItemSelectionModel* selection = m_list->selectionModel();
    if (row < 0) {
        selection->clearSelection();
        return;
    }
    const QModelIndex index = m_rows->index(row);
    if (!selection->isSelected(index)) {
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_list->scrollTo(index);
    }
}

void ListView::showSaveButton()
{
    const bool saving = m_model.stage().is == Model::Stage::Case::saving;
    const bool chosen = m_model.selected().has_value();
    m_save->setText(L::t(saving ? u"saving"_s : u"save"_s));
    m_save->setAccessibleName(m_save->text());
    m_save->setEnabled(chosen && !saving);
    m_save->setOpacity(chosen ? 1.0 : unselectedOpacity);
}

// The user's choice becomes the first conversation of the whole list with the chosen row's id.
void ListView::writeSelection()
{
    const QModelIndexList chosen = m_list->selectionModel()->selectedIndexes();
    if (chosen.isEmpty()) {
        m_model.setSelected(std::nullopt);
        return;
    }
    const QString id = chosen.first().data(ui::ConversationListModel::IdRole).toString();
    for (const Conversation& conversation : m_model.conversations()) {
        if (text::canonicallyEqual(conversation.id, id)) {
            m_model.setSelected(conversation);
            return;
        }
    }
    m_model.setSelected(std::nullopt);
}

}  // namespace quillo
