/*
 * Supplies the colours, fonts, shapes and small widgets that the screens are built from. Secondary
 * and link text both take their colour from readableOn, which blends towards a stronger colour
 * until contrast, computed from luminance, is high enough. The label and button makers work their
 * colours out once, from the palette the widget has at creation. ModelObserver gathers the model's
 * signals into deferred refreshes.
 */
#include "ui/Toolkit.h"

#include "model/Model.h"
#include "ui/PushButton.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quillo::ui {

QColor blue()
{
    return QColor::fromRgbF(0.31f, 0.6f, 0.98f);
}

QColor ink()
{
    return QColor::fromRgbF(0.035f, 0.035f, 0.043f);
}

// A design size of 16 becomes 12 typographic points, which 96 dpi turns back into 16 pixels.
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
    const QPalette& palette = widget.palette();
    const QColor text = palette.color(QPalette::WindowText);
    // Black on white at 0.55 flattens to a grey of 0.45 a channel, whose contrast of about 4.76
    // already passes, so it is returned unchanged.
    return readableOn(withOpacity(text, 0.55), palette.color(QPalette::Window), text);
}

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

namespace {

float luminance(const QColor& color)
{
    // Undoes the sRGB transfer curve, since the luminance weights hold only for linear light.
    const auto linear = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
    const QColor rgb = color.toRgb();
    return 0.2126f * linear(rgb.redF()) + 0.7152f * linear(rgb.greenF()) + 0.0722f * linear(rgb.blueF());
}

// `b` laid over `a` with weight `t` (0 gives `a`, 1 gives `b`), opaque.
QColor mix(const QColor& a, const QColor& b, float t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t);
}

}  // namespace

qreal contrast(const QColor& a, const QColor& b)
{
    const float la = luminance(a);
    const float lb = luminance(b);
    // Dividing the lighter by the darker makes the order of the arguments irrelevant, and the 0.05
    // keeps the divisor above zero: black and white give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& color, const QColor& background, const QColor& strong, qreal minimum)
{
    // Contrast ignores alpha, so a translucent colour has to be flattened onto the background
    // before it is measured.
    const QColor shown = mix(background.toRgb(), color.toRgb(), color.alphaF());
    const QColor target = withOpacity(strong.toRgb(), 1);
    // A twentieth at a time: the text gets no stronger than it must. The margin keeps the ratio
    // above the threshold once the colour is rounded to 8 bits a channel.
    constexpr int steps = 20;
    for (int step = 0; step <= steps; ++step) {
        const QColor candidate = mix(shown, target, static_cast<float>(step) / steps);
        if (contrast(candidate, background) >= minimum + 0.05) {
            return candidate;
        }
    }
    return target;
}

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius)
{
    // Each corner is a cubic curve that starts 1.28 radii from the corner along each edge and
    // keeps its control points on the edges, which gives the smooth curvature of a squircle.
    const qreal r = std::min({ radius, rect.width() / 2, rect.height() / 2 });
    // The cap at half a side keeps neighbouring corners from overlapping. For a 100 by 40
    // rectangle and radius 30, r is 20 and reach is 20 rather than 25.6, so the curves meet
    // halfway down the short sides.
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

// The refresh is called without a check, so it must not be empty. The observer keeps no reference
// to the model, only the connection.
ModelObserver::ModelObserver(Model& model, QObject* owner, std::function<void()> refresh)
    : QObject(owner)
    , m_refresh(std::move(refresh))
{
    connect(&model, &Model::objectWillChange, this, [this] {
        if (m_pending) {
            return;
        }
        m_pending = true;
        // With this as the timer's context, a refresh still waiting is dropped if the observer is
        // destroyed first.
        QTimer::singleShot(0, this, [this] {
            // Cleared before the refresh runs, so that a change announced during it queues another
            // one instead of being lost.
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
    // Keeps text that looks like markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondaryText(*label));
        label->setPalette(palette);
    }
    return label;
}

QLabel* makeWrappingLabel(const QString& text, qreal points, QFont::Weight weight, bool secondary, QWidget* parent)
{
    QLabel* label = makeLabel(text, points, weight, secondary, parent);
    label->setWordWrap(true);
    return label;
}

QPushButton* makeLinkButton(const QString& text, qreal points, QWidget* parent)
{
    auto* button = new LinkButton(text, parent);
    button->setFont(systemFont(points));
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QPalette colours = button->palette();
    // The palette's link colour goes into the button's text role, shifted towards the window's
    // text colour only if it lacks contrast.
    colours.setColor(QPalette::ButtonText,
        readableOn(
            colours.color(QPalette::Link), colours.color(QPalette::Window), colours.color(QPalette::WindowText)));
    button->setPalette(colours);
    return button;
}

}  // namespace quillo::ui
