#pragma once

#include <functional>

#include <QAbstractButton>
#include <QString>

namespace quillo {

// The application's full-width rounded button: filled blue with white text when primary, a light
// tint of the text colour with ink text otherwise (the palette's text colour on a dark window). It has no disabled look
// of its own: a screen that disables it also lowers its opacity.
class BigButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int cornerRadius = 14;
    static constexpr int verticalPadding = 12;

    // The title is shown as it is; `action` runs on every click and lives as long as the button.
    BigButton(QString title, bool primary, std::function<void()> action, QWidget* parent = nullptr);

    bool isPrimary() const { return m_primary; }

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor fill() const;
    QColor textColor() const;

    bool m_primary;
    std::function<void()> m_action;
    qreal m_opacity = 1.0;
};

}  // namespace quillo
