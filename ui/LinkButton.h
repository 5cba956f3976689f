#pragma once

#include <QPushButton>

namespace quillo::ui {

// A borderless push button drawn as a link. Like the big buttons it takes the focus from the
// keyboard, not from a click, shows it with the focus ring around its text, and Return or Enter
// clicks it as Space does.
class LinkButton : public QPushButton
{
    Q_OBJECT

public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace quillo::ui
