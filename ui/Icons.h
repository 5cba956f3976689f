#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QLabel;
class QWidget;

namespace quillo::ui {

// The one-colour symbols of the screens, drawn by the project.
enum class Symbol
{
    lockShield,  // a padlock on a shield
    checkmarkCircleFill,  // a check mark cut out of a filled circle
};

// The application's icon, a blue tile with a speech bubble and a downward arrow, at the sizes a
// desktop asks for.
QIcon appIcon();

// The application's icon as a square of `size` device-independent pixels.
QPixmap appIconPixmap(int size, qreal devicePixelRatio);

// `symbol` as a square of `size` device-independent pixels, painted in `tint`.
QPixmap symbolPixmap(Symbol symbol, int size, const QColor& tint, qreal devicePixelRatio);

// A label showing `symbol` at `size`, in `tint`, at the application's pixel density; decorative,
// out of what assistive technologies see.
QLabel* makeSymbolLabel(Symbol symbol, int size, const QColor& tint, QWidget* parent = nullptr);

}  // namespace quillo::ui
