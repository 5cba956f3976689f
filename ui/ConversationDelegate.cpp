#include "ui/ConversationDelegate.h"

#include <algorithm>

#include <QPainter>

#include "ui/ConversationListModel.h"
#include "ui/FocusRing.h"
#include "ui/Toolkit.h"

namespace quillo::ui {

namespace {

constexpr int rowPadding = 4;  // above and below the row's content
constexpr int spacing = 12;  // between avatar, texts and date
constexpr int lineSpacing = 2;  // between title and detail line
constexpr int avatarSize = 36;
constexpr int highlightInset = 6;  // from the list's edges to the highlight
constexpr int contentInset = 8;  // from the highlight's edges to the content
constexpr qreal highlightRadius = 6;
constexpr qreal tint = 0.18;
constexpr qreal dimmed = 0.55;

// The system purple, which reads well on light and dark backgrounds alike.
QColor purple()
{
    return QColor::fromRgb(175, 82, 222);
}

}  // namespace

ConversationDelegate::ConversationDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_avatarFont(systemFont(15, QFont::DemiBold))
    , m_titleFont(systemFont(14, QFont::Medium))
    , m_detailFont(systemFont(12))
    , m_dateFont(systemFont(11.5))
    , m_titleMetrics(m_titleFont)
    , m_detailMetrics(m_detailFont)
    , m_dateMetrics(m_dateFont)
    , m_rowHeight(
          2 * rowPadding + std::max(avatarSize, m_titleMetrics.height() + lineSpacing + m_detailMetrics.height()))
{
}

// The palette's selection colour, darkened (or lightened, under dark text) just enough for the
// selected row's text to read: many desktops pair white with a mid blue.
QColor ConversationDelegate::selectionFill(const QPalette& palette, QPalette::ColorGroup group)
{
    const QColor text = palette.color(group, QPalette::HighlightedText);
    const QColor away = text.lightnessF() > 0.5f ? QColor(Qt::black) : QColor(Qt::white);
    return readableOn(palette.color(group, QPalette::Highlight), text, away);
}

QColor ConversationDelegate::avatarFill(bool group)
{
    return withOpacity(group ? purple() : blue(), tint);
}

QSize ConversationDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Rows take the width of the list; only their height is the delegate's.
    return { 0, m_rowHeight };
}

void ConversationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group
        = option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect highlight = option.rect.adjusted(highlightInset, 0, -highlightInset, 0);
    const QColor text = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor background
        = selected ? selectionFill(option.palette, group) : option.palette.color(group, QPalette::Base);
    if (selected) {
        painter->fillPath(continuousRoundedRect(highlight, highlightRadius), background);
    }
    // The current row of a list with the focus, selected or not.
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        paintFocusRing(
            *painter, option.palette, highlight, highlightRadius, option.palette.color(group, QPalette::Base));
    }
    const QRect content = highlight.adjusted(contentInset, rowPadding, -contentInset, -rowPadding);
    const QRect avatar(content.left(), content.top() + (content.height() - avatarSize) / 2, avatarSize, avatarSize);
    paintAvatar(painter, avatar, index, text);
    paintTexts(painter, content.adjusted(avatarSize + spacing, 0, 0, 0), index, text, background);
    painter->restore();
}

void ConversationDelegate::paintAvatar(
    QPainter* painter, const QRect& square, const QModelIndex& index, const QColor& text) const
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(avatarFill(index.data(ConversationListModel::GroupRole).toBool()));
    painter->drawEllipse(square);
    painter->setPen(text);
    painter->setFont(m_avatarFont);
    painter->drawText(square, Qt::AlignCenter, index.data(ConversationListModel::AvatarRole).toString());
}

// Lays out, within `column`, the date at the trailing edge and the title over the detail line in
// the width left before it; both lines are cut with an ellipsis when too long.
void ConversationDelegate::paintTexts(QPainter* painter, const QRect& column, const QModelIndex& index,
    const QColor& text, const QColor& background) const
{
    const QColor secondary = readableOn(withOpacity(text, dimmed), background, text);
    const QString date = index.data(ConversationListModel::DateRole).toString();
    const int dateWidth = m_dateMetrics.horizontalAdvance(date);
    painter->setFont(m_dateFont);
    painter->setPen(secondary);
    painter->drawText(column, Qt::AlignRight | Qt::AlignVCenter, date);

    const int width = std::max(0, column.width() - dateWidth - spacing);
    const int lines = m_titleMetrics.height() + lineSpacing + m_detailMetrics.height();
    const QRect title(column.left(), column.top() + (column.height() - lines) / 2, width, m_titleMetrics.height());
    const QRect detail(column.left(), title.bottom() + 1 + lineSpacing, width, m_detailMetrics.height());
    const QString titleText = index.data(Qt::DisplayRole).toString();
    painter->setFont(m_titleFont);
    painter->setPen(text);
    painter->drawText(
        title, Qt::AlignLeft | Qt::AlignVCenter, m_titleMetrics.elidedText(titleText, Qt::ElideRight, width));
    const QString detailText = index.data(ConversationListModel::DetailRole).toString();
    painter->setFont(m_detailFont);
    painter->setPen(secondary);
    painter->drawText(
        detail, Qt::AlignLeft | Qt::AlignVCenter, m_detailMetrics.elidedText(detailText, Qt::ElideRight, width));
}

}  // namespace quillo::ui
