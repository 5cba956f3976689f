#pragma once

#include <QPushButton>

namespace quillo::ui {

// The desktop's push button, which shows the keyboard focus with the focus ring around it, and
// which Return or Enter clicks as Space does.
class PushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PushButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // The corner of the ring, in device-independent pixels.
    qreal m_ringRadius = 4;
};

// A borderless push button drawn as a link. Like the big buttons it takes the focus from the
// keyboard, not from a click; the ring goes around its text.
class LinkButton : public PushButton
{
    Q_OBJECT

public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
};

}  // namespace quillo::ui
