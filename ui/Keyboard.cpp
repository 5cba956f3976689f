/*
 * Adds keyboard behaviour to existing widgets without subclassing them. Each helper object is made
 * a child of the widget it serves, so Qt deletes it with that widget and callers have nothing to
 * keep or release.
 */
#include "ui/Keyboard.h"

#include <QEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace quillo::ui {

namespace {

// Lives as a child of the screen it watches.
class FirstFocus : public QObject
{
public:
    FirstFocus(QWidget* screen, std::function<QWidget*()> first)
        : QObject(screen)
        , m_first(std::move(first))
    {
        screen->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            // Asked at every show rather than once, so the answer can be a control created after
            // the filter was installed.
            if (QWidget* control = m_first()) {
                control->setFocus(Qt::OtherFocusReason);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<QWidget*()> m_first;
};

}  // namespace

void onEscape(QWidget* screen, std::function<void()> action)
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), screen);
    // The default context covers the whole window, which would let Escape act while the focus is
    // outside this screen.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, screen, std::move(action));
}

void focusWhenShown(QWidget* screen, std::function<QWidget*()> first)
{
    new FirstFocus(screen, std::move(first));
}

void closeOnKeys(QWidget* window)
{
    for (const QKeySequence& keys : { QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_W) }) {
        auto* shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

}  // namespace quillo::ui
