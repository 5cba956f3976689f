#include "ui/ScreenScroller.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace quillo::ui {

ScreenScroller::ScreenScroller(QWidget* screens, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(u"screenScroller"_s);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setWidget(screens);
    // A screen that needs another height changes the layout of the screens, which is where the
    // window learns of it.
    screens->installEventFilter(this);
    // The focus a screen gives its first control shows as Tab's does.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { showFocusSoon(now); });
}

// Once the screen is laid out, on the next turn of the event loop.
void ScreenScroller::showFocusSoon(QWidget* focused)
{
    QMetaObject::invokeMethod(
        this,
        [this, focused = QPointer<QWidget>(focused)] {
            if (focused != nullptr && focused->hasFocus() && widget()->isAncestorOf(focused)) {
                ensureWidgetVisible(focused);
            }
        },
        Qt::QueuedConnection);
}

void ScreenScroller::setTallest(int tallest)
{
    if (tallest != m_tallest) {
        m_tallest = tallest;
        updateGeometry();
    }
}

QSize ScreenScroller::minimumSizeHint() const
{
    QSize needed = widget()->minimumSizeHint().expandedTo(widget()->minimumSize());
    if (needed.height() > m_tallest) {
        // The scroll bar takes its width beside the screen, never out of it.
        needed = { needed.width() + verticalScrollBar()->sizeHint().width(), m_tallest };
    }
    return needed;
}

bool ScreenScroller::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    // A screen that grows, such as when the histories found come in, keeps the focus in view.
    if (watched == widget() && event->type() == QEvent::Resize) {
        showFocusSoon(QApplication::focusWidget());
    }
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace quillo::ui
