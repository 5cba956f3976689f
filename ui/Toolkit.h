#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace quillo {

class Model;

namespace ui {

// The accent of the screens and the fill of the primary big button (#4F99FA).
QColor blue();
// The text colour of the light big button (#09090B).
QColor ink();

// The system font at a size given in points of the design (device-independent pixels).
QFont systemFont(qreal points, QFont::Weight weight = QFont::Normal);

// The dimmed colour of secondary text on the widget's window colour, from its palette: opaque,
// and still readable (see readableOn).
QColor secondaryText(const QWidget& widget);

// `color` with its alpha set to `opacity` (0 to 1).
QColor withOpacity(QColor color, qreal opacity);

// Whether the palette draws light text on a dark window.
bool isDark(const QPalette& palette);

// The contrast ratio of two colours as seen on screen, alpha ignored: from 1 (the same luminance)
// to 21 (black and white), by the relative luminance of sRGB.
qreal contrast(const QColor& a, const QColor& b);

// The contrast that any text keeps against what is behind it.
inline constexpr qreal readableContrast = 4.5;
// The contrast that a border, a focus ring or a symbol keeps against what surrounds it.
inline constexpr qreal distinctContrast = 3.0;

// `color` as it shows over the opaque `background`, moved towards `strong` (the palette's own text
// colour for that background) just far enough to keep `minimum`; opaque. When even `strong` does
// not reach it, `strong`.
QColor readableOn(
    const QColor& color, const QColor& background, const QColor& strong, qreal minimum = readableContrast);

// A rounded rectangle with a continuous (squircle-like) corner curve: the straight edges ease
// into the corners instead of meeting a circular arc.
QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);

// Re-reads the model on the next turn of the event loop after it announces a change; several
// announcements in one turn give one refresh. Lives as a child of `owner`.
class ModelObserver : public QObject
{
    Q_OBJECT

public:
    ModelObserver(Model& model, QObject* owner, std::function<void()> refresh);

private:
    std::function<void()> m_refresh;
    bool m_pending = false;
};

// A widget that paints a continuous rounded rectangle behind its children.
class RoundedPanel : public QWidget
{
    Q_OBJECT

public:
    RoundedPanel(QColor fill, qreal radius, QWidget* parent = nullptr);

    QColor fill() const { return m_fill; }
    qreal radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    qreal m_radius;
};

// A label in the system font at `points` and `weight`; `secondary` dims it.
QLabel* makeLabel(const QString& text, qreal points, QFont::Weight weight = QFont::Normal, bool secondary = false,
    QWidget* parent = nullptr);

// The same label, its text wrapped at word boundaries.
QLabel* makeWrappingLabel(const QString& text, qreal points, QFont::Weight weight, bool secondary, QWidget* parent);

// A borderless push button that reads as a link, in the system font at `points`, at its natural
// width; its text keeps a readable contrast on the window colour.
QPushButton* makeLinkButton(const QString& text, qreal points, QWidget* parent);

}  // namespace ui
}  // namespace quillo
