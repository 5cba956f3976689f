#pragma once

#include <functional>

class QWidget;

namespace quillo::ui {

// Runs `action` when Escape is pressed while the focus is anywhere in `screen`.
void onEscape(QWidget* screen, std::function<void()> action);

// Each time `screen` comes into view (not when its window comes back from the taskbar), gives the
// focus to the control that `first` answers, what a user does first there, so that typing goes
// somewhere and the focus shows at once. A null answer leaves the focus where it is.
void focusWhenShown(QWidget* screen, std::function<QWidget*()> first);

// Ctrl+Q and Ctrl+W close `window`.
void closeOnKeys(QWidget* window);

}  // namespace quillo::ui
