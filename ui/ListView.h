#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace quillo {

class BigButton;
class Model;

namespace ui {
class ConversationListModel;
}

// The screen where the user searches and picks the conversation to save. It shows what the model
// holds and turns the user's input into model changes: the search text, the selection, the
// address-book request and the save request.
class ListView : public QWidget
{
    Q_OBJECT

public:
    explicit ListView(Model& m, QWidget* parent = nullptr);

private:
    QWidget* makeHistoryLine();
    QWidget* makeBanner();
    QWidget* makeSearchField();
    QWidget* makeList();
    QWidget* makeSaveButton();

    void refresh();
    void showHistory();
    void showQuery();
    void showRows();
    void showSelection();
    void showSaveButton();
    void writeSelection();

    Model& m_model;
    QLabel* m_history = nullptr;
    QPushButton* m_other = nullptr;
    QWidget* m_banner = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_listPanel = nullptr;
    QListView* m_list = nullptr;
    ui::ConversationListModel* m_rows = nullptr;
    BigButton* m_save = nullptr;
    bool m_bannerClosed = false;
    // Set while the screen writes the model's state into the list, whose signals must then not
    // write it back.
    bool m_showing = false;
};

}  // namespace quillo
