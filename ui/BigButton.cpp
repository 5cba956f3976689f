#include "ui/BigButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/FocusRing.h"
#include "ui/Toolkit.h"

namespace quillo {

namespace {

constexpr qreal labelPoints = 15;
constexpr qreal lightFillOpacity = 0.06;
constexpr qreal pressedOpacity = 0.7;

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
    if (hasFocus()) {
        // The button takes the focus from the keyboard or from its screen, never from a click:
        // wherever it has it, the ring shows it.
        painter.setOpacity(m_opacity);
        ui::paintFocusRing(painter, palette(), rect(), cornerRadius, palette().color(QPalette::Window));
    }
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
