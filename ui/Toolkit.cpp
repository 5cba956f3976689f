#include "ui/Toolkit.h"

#include "model/Model.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace quillo::ui {

QColor blue()
{
    return QColor::fromRgbF(0.31f, 0.6f, 0.98f);
}

QColor ink()
{
    return QColor::fromRgbF(0.035f, 0.035f, 0.043f);
}

QFont systemFont(qreal points, QFont::Weight weight)
{
    QFont font;
    // The design's points are device-independent pixels; Qt's logical resolution is 96 dpi.
    font.setPointSizeF(points * 0.75);
    font.setWeight(weight);
    return font;
}

QColor secondaryText(const QWidget& widget)
{
    return withOpacity(widget.palette().color(QPalette::WindowText), 0.55);
}

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius)
{
    // Each corner is a cubic curve that starts 1.28 radii from the corner along each edge and
    // keeps its control points on the edges, which gives the smooth curvature of a squircle.
    const qreal r = std::min({ radius, rect.width() / 2, rect.height() / 2 });
    const qreal reach = std::min({ r * 1.28, rect.width() / 2, rect.height() / 2 });
    const qreal pull = reach * 0.36;
    const qreal l = rect.left();
    const qreal t = rect.top();
    const qreal rt = rect.right();
    const qreal b = rect.bottom();
    QPainterPath path;
    path.moveTo(l + reach, t);
    path.lineTo(rt - reach, t);
    path.cubicTo(rt - pull, t, rt, t + pull, rt, t + reach);
    path.lineTo(rt, b - reach);
    path.cubicTo(rt, b - pull, rt - pull, b, rt - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + pull, b, l, b - pull, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + pull, l + pull, t, l + reach, t);
    path.closeSubpath();
    return path;
}

ModelObserver::ModelObserver(Model& model, QObject* owner, std::function<void()> refresh)
    : QObject(owner)
    , m_refresh(std::move(refresh))
{
    connect(&model, &Model::objectWillChange, this, [this] {
        if (m_pending) {
            return;
        }
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            m_refresh();
        });
    });
}

RoundedPanel::RoundedPanel(QColor fill, qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_radius(radius)
{
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(rect(), m_radius), m_fill);
}

QLabel* makeLabel(const QString& text, qreal points, QFont::Weight weight, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(systemFont(points, weight));
    label->setTextFormat(Qt::PlainText);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondaryText(*label));
        label->setPalette(palette);
    }
    return label;
}

}  // namespace quillo::ui
