#pragma once

#include <memory>

#include <QLineEdit>
#include <QListView>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QStringList>

#include "model/Model.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/Child.h"
#include "ui/BigButton.h"
#include "ui/ListView.h"

namespace quillo::testing {

// What the tests of the list screen share: a history written into the private home, a model that
// has listed it, and the screen shown on that model, in English with US dates and counts.
class ListScreenTest : public QObject
{
    Q_OBJECT

protected:
    static constexpr int loadTimeout = 20000;

    // Three conversations, newest first: the group "Team" with `teamMessages` messages, then Ann
    // (a phone number) and Bob (an address), one message each.
    static void writeHistory(int teamMessages = 3);
    static std::shared_ptr<Model> loadedModel(
        std::shared_ptr<MemoryAddressBook> book = std::make_shared<MemoryAddressBook>());
    static QStringList visibleTitles(QListView* list);
    static QStringList selectedTitles(QListView* list);
    static QModelIndex rowTitled(QListView* list, const QString& title);
    static void clickRow(QListView* list, const QString& title);

    // Loads the history written into the home folder and shows the list screen on it.
    void open(std::shared_ptr<MemoryAddressBook> book = std::make_shared<MemoryAddressBook>());
    void show();
    template <typename T> T* child(const QString& name) const { return testing::child<T>(*m_view, name); }
    QListView* list() const { return child<QListView>(QStringLiteral("conversationList")); }
    QLineEdit* search() const { return child<QLineEdit>(QStringLiteral("searchField")); }
    BigButton* save() const { return child<BigButton>(QStringLiteral("saveButton")); }

    std::shared_ptr<Model> m_model;
    std::unique_ptr<ListView> m_view;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
};

}  // namespace quillo::testing
