#pragma once

#include <memory>
#include <optional>

#include <QWidget>

#include "model/Model.h"

class QStackedLayout;

namespace quillo {

namespace ui {
class ScreenScroller;
}

class AddressBook;
class ListView;
class UserSession;
class Workspace;

// The application's window: a header with the application's name, the screen of the model's
// stage, and the privacy note. It creates the model and owns it for its whole life; the screens
// it shows hold the model and call its actions. It starts the model the first time it is shown.
class RootView : public QWidget
{
    Q_OBJECT

public:
    RootView(std::shared_ptr<const AddressBook> book, std::shared_ptr<const UserSession> user, Workspace& workspace,
        QWidget* parent = nullptr);
    ~RootView() override;

    Model& model() { return *m_model; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeFooter();
    QWidget* makeLoadingView();
    QWidget* screenFor(const Model::Stage& stage);
    void showStage();
    void fitFooter();
    void fitScreen();
    int roomOnScreen() const;

    const std::shared_ptr<Model> m_model;
    const std::shared_ptr<const UserSession> m_user;
    Workspace& m_workspace;
    QWidget* m_footer = nullptr;
    QWidget* m_content = nullptr;
    ui::ScreenScroller* m_scroller = nullptr;
    QStackedLayout* m_screens = nullptr;
    // The list screen lives on once built, so that its scroll position and focus survive a save.
    ListView* m_list = nullptr;
    // The screen of any other stage, replaced when the stage changes.
    QWidget* m_screen = nullptr;
    std::optional<Model::Stage> m_shown;
    bool m_started = false;
};

}  // namespace quillo
