#pragma once

#include <QScrollArea>

namespace quillo::ui {

// Holds the window's screens. It asks the window for all the height the shown screen needs, as long
// as that fits in `tallest`; beyond it, the screen scrolls, vertically only, and the control that
// takes the focus, with Tab or from its screen, is scrolled into view. Nothing of it takes the focus or paints: the
// window shows through.
class ScreenScroller : public QScrollArea
{
    Q_OBJECT

public:
    ScreenScroller(QWidget* screens, QWidget* parent);

    // The most height, in device-independent pixels, that the scroller asks of the window.
    void setTallest(int tallest);

    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFocusSoon(QWidget* focused);

    int m_tallest = QWIDGETSIZE_MAX;
};

}  // namespace quillo::ui
