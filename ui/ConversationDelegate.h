#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QStyledItemDelegate>

namespace quillo::ui {

// Paints one conversation row: the avatar circle with its letter, the title over the detail line,
// and the date at the trailing edge; the selected row sits on a rounded highlight. Every row has
// the same size, so the list never measures its rows.
class ConversationDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ConversationDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The fill of the avatar circle: purple for groups, blue otherwise, both at 18%.
    static QColor avatarFill(bool group);

    // The fill behind a selected row.
    static QColor selectionFill(const QPalette& palette, QPalette::ColorGroup group);

private:
    void paintAvatar(QPainter* painter, const QRect& square, const QModelIndex& index, const QColor& text) const;
    void paintTexts(QPainter* painter, const QRect& column, const QModelIndex& index, const QColor& text,
        const QColor& background) const;

    QFont m_avatarFont;
    QFont m_titleFont;
    QFont m_detailFont;
    QFont m_dateFont;
    QFontMetrics m_titleMetrics;
    QFontMetrics m_detailMetrics;
    QFontMetrics m_dateMetrics;
    int m_rowHeight;
};

}  // namespace quillo::ui
