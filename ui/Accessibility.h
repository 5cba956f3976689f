#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace quillo::ui {

// Keeps `widget` out of what assistive technologies see: a picture or a line that tells nothing
// the texts beside it do not. Its parent must be a plain container widget, with no accessible
// interface of its own beyond a generic widget's.
void setDecorative(QWidget* widget);

// Shows `label` to assistive technologies as the heading of its screen.
void setHeading(QLabel* label);

// Shows `label` as an alert: a reader says it as soon as it is shown.
void setAlert(QLabel* label);

// Shows `screen` as a panel named `title`, described by `subtitle`, so that a reader entering it
// hears which screen it is. While it is hidden, it and all it holds are out of the tree.
void setScreen(QWidget* screen, const QString& title, const QString& subtitle = {});

// Lets assistive technologies see the window as the desktop's frame named after its title, and
// not the decorative widgets. Installed once per process, on the main thread, before the window is
// shown; later calls do nothing.
void installAccessibility();

}  // namespace quillo::ui
