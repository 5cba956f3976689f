#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace quillo {

class BigButton;
class Model;

namespace ui {
class Spinner;
}

// The screen of an encrypted backup, named by its device and date: its password, typed into a masked field, opens it.
// The text is handed to the model once and the field emptied at once; nothing of it is kept here. While the keys are
// derived the spinner turns and the field waits; a refused password is said under the field. Return opens, Escape goes
// back to the choice of a history.
class PasswordView : public QWidget
{
    Q_OBJECT

public:
    explicit PasswordView(Model& m, QWidget* parent = nullptr);

private:
    void refresh();
    void submit();

    Model& m_model;
    QLineEdit* m_field = nullptr;
    QLabel* m_refused = nullptr;
    ui::Spinner* m_spinner = nullptr;
    BigButton* m_open = nullptr;
};

}  // namespace quillo
