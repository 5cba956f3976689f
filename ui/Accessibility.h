#pragma once

class QWidget;

namespace quillo::ui {

// Keeps `widget` out of what assistive technologies see: a picture or a line that tells nothing
// the texts beside it do not. Its parent must be a plain container widget, with no accessible
// interface of its own beyond a generic widget's.
void setDecorative(QWidget* widget);

// Lets assistive technologies see the window as the desktop's frame named after its title, and
// not the decorative widgets. Installed once per process, on the main thread, before the window is
// shown; later calls do nothing.
void installAccessibility();

}  // namespace quillo::ui
