#pragma once

#include <QWidget>

class QBoxLayout;
class QLabel;

namespace quillo {

class Model;
class Workspace;

namespace ui {
class BackupList;
}

// The guidance shown while there is no Messages history to read, and the chooser of another one:
// where a history comes from (a Mac's Messages folder or an iPhone backup, copied into the home
// folder), the steps that bring it, the histories found (a click opens one), a button that chooses
// a backup folder, and one that checks again at once, or goes back to the history that is open.
// Why the history chosen last could not be opened stands above the buttons. The model's own
// polling, when it runs, moves the application on once the live folder is there.

class AccessView : public QWidget
{
    Q_OBJECT

public:
    AccessView(Model& m, Workspace& workspace, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* makeSteps();
    QBoxLayout* makeFound();
    void addButtons(QBoxLayout* column);
    void refresh();
    void showLibraryFolder();
    void fitWrappedTexts();

    Model& m_model;
    Workspace& m_workspace;
    QLabel* m_foundTitle = nullptr;
    QLabel* m_foundHint = nullptr;
    ui::BackupList* m_found = nullptr;
    QLabel* m_failure = nullptr;
};

}  // namespace quillo
