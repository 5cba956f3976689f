#include "ui/BigButton.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/Toolkit.h"

namespace quillo {

namespace {

constexpr qreal labelPoints = 15;
constexpr qreal lightFillOpacity = 0.06;
constexpr qreal pressedOpacity = 0.7;
constexpr qreal focusRingWidth = 2.5;

}  // namespace

BigButton::BigButton(QString title, bool primary, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_primary(primary)
    , m_action(std::move(action))
{
    setText(title);
    setAccessibleName(title);
    setFont(ui::systemFont(labelPoints, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Like the desktop's own plain buttons, it takes focus from the keyboard, not from a click.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { m_action(); });
}

void BigButton::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_opacity)) {
        return;
    }
    m_opacity = opacity;
    update();
}

QSize BigButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(text()), metrics.height() + 2 * verticalPadding };
}

QSize BigButton::minimumSizeHint() const
{
    // A title too long for its column is shortened, never the column widened.
    return { 0, sizeHint().height() };
}

QColor BigButton::fill() const
{
    return m_primary ? ui::blue() : ui::withOpacity(palette().color(QPalette::WindowText), lightFillOpacity);
}

// White on blue whatever the palette; the light look's ink would vanish on a dark window, whose
// own text colour takes its place there.
QColor BigButton::textColor() const
{
    if (m_primary) {
        return Qt::white;
    }
    return ui::isDark(palette()) ? palette().color(QPalette::WindowText) : ui::ink();
}

void BigButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? m_opacity * pressedOpacity : m_opacity);
    painter.fillPath(ui::continuousRoundedRect(rect(), cornerRadius), fill());
    painter.setPen(textColor());
    painter.setFont(font());
    const QString title = fontMetrics().elidedText(text(), Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, title);
    if (hasFocus() && m_keyboardFocus) {
        paintFocusRing(painter);
    }
}

void BigButton::paintFocusRing(QPainter& painter) const
{
    // Drawn inside the button's edge, with a line of the window colour within it so that the ring
    // stands apart from a fill of the same hue.
    const qreal inset = focusRingWidth / 2;
    painter.setOpacity(m_opacity);
    painter.strokePath(ui::continuousRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius),
        QPen(palette().color(QPalette::Highlight), focusRingWidth));
    const qreal gap = focusRingWidth + 0.5;
    painter.strokePath(ui::continuousRoundedRect(QRectF(rect()).adjusted(gap, gap, -gap, -gap), cornerRadius - gap),
        QPen(palette().color(QPalette::Window), 1));
}

void BigButton::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) {
        m_keyboardFocus = true;
    }
    QAbstractButton::focusInEvent(event);
}

void BigButton::focusOutEvent(QFocusEvent* event)
{
    // Leaving the window and coming back keeps the ring as it was.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        m_keyboardFocus = false;
    }
    QAbstractButton::focusOutEvent(event);
}

void BigButton::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

}  // namespace quillo
