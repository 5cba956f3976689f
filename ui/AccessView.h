#pragma once

#include <QWidget>

class QBoxLayout;

namespace quillo {

class Model;
class Workspace;

// The guidance shown while the Messages history cannot be read: why access is needed, the three
// steps that grant it, a button that opens the folder the history lives in and one that checks
// again at once. The model's own polling moves the application on once access works.
class AccessView : public QWidget
{
    Q_OBJECT

public:
    AccessView(Model& m, Workspace& workspace, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* makeSteps();
    void openMessagesFolder();
    void fitWrappedTexts();

    Model& m_model;
    Workspace& m_workspace;
};

}  // namespace quillo
