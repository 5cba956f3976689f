#pragma once

#include "messages/AddressBook.h"
#include "messages/Messages.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QTimer;

namespace quillo {

class ContactNames;
class UserSession;

// The one observable state object of the application. Lives on the main thread, which alone
// writes its fields; every published write emits objectWillChange() first, also when the value
// does not change. Loads and saves run as background tasks that hold the model, the store and the
// contact index until they end and then post their result back to the main thread.
class Model : public QObject, public std::enable_shared_from_this<Model>
{
    Q_OBJECT

public:
    struct Stage
    {
        enum class Case
        {
            access,
            loading,
            list,
            saving,
            done,
            error,
        };

        Case is = Case::loading;
        QUrl url;  // done: the saved file
        qint64 count = 0;  // done: the messages written

        static Stage done(QUrl file, qint64 messages) { return { Case::done, std::move(file), messages }; }
        friend bool operator==(const Stage& a, const Stage& b);
    };

    // The model is always held by a shared pointer, and destroyed on the thread it lives on.
    static std::shared_ptr<Model> create(
        std::shared_ptr<const AddressBook> book, std::shared_ptr<const UserSession> user);
    ~Model() override;

    const Stage& stage() const { return m_stage; }
    const QList<Conversation>& conversations() const { return m_conversations; }
    const QString& query() const { return m_query; }
    const std::optional<Conversation>& selected() const { return m_selected; }
    ContactsAuthorization contacts() const { return m_contacts; }

    void setStage(Stage stage);
    void setQuery(QString query);
    void setSelected(std::optional<Conversation> selected);

    // Tests access: loads at once, or shows the access screen and polls every 1.5 seconds.
    void start();
    void load();
    void askContacts();
    // Saves the selected conversation into the Downloads folder.
    void save();

    // The conversations whose title holds the trimmed, lower-cased query, in their order.
    QList<Conversation> filtered() const;

    // The store opened by the last load that ended, if any; for callers that export without saving.
    std::shared_ptr<MessagesDB> store() const { return m_db; }
    std::shared_ptr<const ContactNames> names() const { return m_names; }

Q_SIGNALS:
    void objectWillChange();

private:
    Model(std::shared_ptr<const AddressBook> book, std::shared_ptr<const UserSession> user);

    void setConversations(QList<Conversation> conversations);
    void setContacts(ContactsAuthorization contacts);
    void tick();
    void finishLoad(std::shared_ptr<MessagesDB> db, QList<Conversation> conversations);

    Stage m_stage;
    QList<Conversation> m_conversations;
    QString m_query;
    std::optional<Conversation> m_selected;
    ContactsAuthorization m_contacts;
    std::shared_ptr<MessagesDB> m_db;
    const std::shared_ptr<ContactNames> m_names;
    std::unique_ptr<QTimer> m_timer;
    const std::shared_ptr<const UserSession> m_user;
};

}  // namespace quillo
