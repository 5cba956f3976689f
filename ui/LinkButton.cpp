/*
 * Extends a flat push button by reserving space for a focus ring, painting it over the finished
 * button, and turning Return and Enter into clicks.
 */
#include "ui/LinkButton.h"

#include <QKeyEvent>
#include <QPainter>

#include "ui/FocusRing.h"

namespace quillo::ui {

namespace {

constexpr qreal ringRadius = 6;
// Room for the ring on each side of the text, so that it never covers a letter.
constexpr int ringRoom = 4;

}  // namespace

LinkButton::LinkButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
}

QSize LinkButton::sizeHint() const
{
    // A 50 by 16 text asks for at least 66 by 24; the style's own hint wins in either dimension
    // where it is larger.
    return QPushButton::sizeHint().expandedTo(fontMetrics().size(0, text()) + QSize(4 * ringRoom, 2 * ringRoom));
}

void LinkButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    QPainter painter(this);
    paintFocusRing(painter, palette(), rect(), ringRadius, palette().color(QPalette::Window));
}

void LinkButton::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Holding the key down clicks once here, since repeats go to the base class.
    if (enter && !event->isAutoRepeat()) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

}  // namespace quillo::ui
