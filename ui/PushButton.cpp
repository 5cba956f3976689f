/*
 * Lets Qt draw and handle the button first, then adds a focus ring and clicks on Return and Enter.
 * The link variant changes only the ring's radius, the look, the focus policy and the size.
 */
#include "ui/PushButton.h"

#include <QKeyEvent>
#include <QPainter>

#include "ui/FocusRing.h"

namespace quillo::ui {

namespace {

constexpr qreal linkRingRadius = 6;
// Room for the ring on each side of a link's text, so that it never covers a letter.
constexpr int linkRingRoom = 4;

}  // namespace

PushButton::PushButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setAccessibleName(text);
}

void PushButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    QPainter painter(this);
    paintFocusRing(painter, palette(), rect(), m_ringRadius, palette().color(QPalette::Window));
}

void PushButton::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Auto-repeats of a held key are not clicked here; they go to the base class.
    if (enter && !event->isAutoRepeat()) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

LinkButton::LinkButton(const QString& text, QWidget* parent)
    : PushButton(text, parent)
{
    m_ringRadius = linkRingRadius;
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
}

QSize LinkButton::sizeHint() const
{
    // At least 16 pixels wider and 8 taller than the text, unless the base hint is larger.
    return QPushButton::sizeHint().expandedTo(
        fontMetrics().size(0, text()) + QSize(4 * linkRingRoom, 2 * linkRingRoom));
}

}  // namespace quillo::ui
