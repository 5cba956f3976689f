#pragma once

#include <QWidget>

class QVariantAnimation;

namespace quillo::ui {

// An indeterminate progress indicator: an arc turning round a faint track, once a second, while
// the widget is visible.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    // `size` is the side of the square in device-independent pixels.
    explicit Spinner(int size, QWidget* parent = nullptr);

    // The arc's start, in degrees clockwise from the top.
    qreal angle() const { return m_angle; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_turn;
    qreal m_angle = 0;
};

}  // namespace quillo::ui
