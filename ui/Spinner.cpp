/*
 * Turns an endlessly looping animation into a rotating arc: each value it reports is stored in
 * m_angle and schedules a repaint. The show and hide events start and stop the animation, so a
 * hidden spinner asks for no repaints.
 */
#include "ui/Spinner.h"

#include <QPainter>
#include <QVariantAnimation>

#include "ui/Toolkit.h"

namespace quillo::ui {

namespace {

constexpr int turnMilliseconds = 1000;
constexpr qreal arcDegrees = 100;
constexpr qreal trackOpacity = 0.12;

}  // namespace

Spinner::Spinner(int size, QWidget* parent)
    : QWidget(parent)
    , m_turn(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(turnMilliseconds);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal thickness = width() / 9.0;
    // The pen is centred on its path, so without this inset of half its thickness the widget's
    // edge would cut the stroke.
    const QRectF ring = QRectF(rect()).adjusted(thickness / 2, thickness / 2, -thickness / 2, -thickness / 2);
    const QColor text = palette().color(QPalette::WindowText);
    painter.setPen(QPen(withOpacity(text, trackOpacity), thickness));
    painter.drawEllipse(ring);
    painter.setPen(QPen(secondaryText(*this), thickness, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts sixteenths of a degree, anticlockwise from three o'clock.
    const qreal start = 90 - m_angle;
    // A negative span runs clockwise: at m_angle 90 the arc starts at 0, three o'clock, and spans
    // -1600 sixteenths.
    painter.drawArc(ring, qRound(start * 16), qRound(-arcDegrees * 16));
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void Spinner::hideEvent(QHideEvent* event)
{
    m_turn->stop();
    QWidget::hideEvent(event);
}

}  // namespace quillo::ui
