#pragma once

#include <QColor>
#include <QRectF>
#include <QStyledItemDelegate>

class QLineEdit;
class QPainter;
class QPalette;

namespace quillo::ui {

// The width of the ring that shows which control has the keyboard focus, in device-independent pixels.
inline constexpr qreal focusRingWidth = 2.5;

// The colour of the focus ring on `around`: the palette's highlight, moved towards the palette's
// text colour just far enough to stand apart from `around` (see distinctContrast).
QColor focusRingColor(const QPalette& palette, const QColor& around);

// Paints the focus ring just inside `edge`, a continuous rounded rectangle of corner `radius`
// that lies on `around`. A line of `around` runs within the ring, so that the ring also stands
// apart from a fill of its own hue inside it.
void paintFocusRing(QPainter& painter, const QPalette& palette, const QRectF& edge, qreal radius, const QColor& around);

// Gives a text field a rounded border that stands apart from the field and from the window in
// the field's palette, and a wider one in the focus ring's colour while it has the focus.
void frameField(QLineEdit* field);

// Shows the focus ring just outside `control` while it has the focus, for a control of the
// desktop's own whose focus frame does not stand apart (a combo box, a date field).
void ringWhenFocused(QWidget* control);

// Draws a list's rows as the style does, and the focus ring around the current one while the list
// has the focus, in place of the style's faint focus frame.
class FocusRingDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace quillo::ui
