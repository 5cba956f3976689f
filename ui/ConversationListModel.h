#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include "messages/GroupedCount.h"
#include "messages/MediumDate.h"
#include "messages/Messages.h"

namespace quillo::ui {

// The rows of the conversation list, with the texts each row shows. Dates and counts follow ICU's
// default locale and time zone, read once when the model is made: every row shares one date
// formatter and one number formatter.
class ConversationListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        IdRole = Qt::UserRole + 1,  // the conversation's id, the row identity
        DetailRole,  // "Group · 12 messages"
        DateRole,  // the medium date of the latest message
        AvatarRole,  // the first character of the title, upper-cased
        GroupRole,  // whether it is a group conversation
    };

    explicit ConversationListModel(QObject* parent = nullptr);
    ~ConversationListModel() override;

    // Shows `conversations`; rows equal to the ones shown leave the model untouched.
    void setConversations(QList<Conversation> conversations);

    // The row of the conversation with this id, or -1.
    int rowOf(const QString& id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The letter of a title's avatar: its first user-perceived character in upper case.
    static QString avatarLetter(const QString& title);

    // A point in time as the rows show it: the locale's medium date.
    QString date(TimePoint time) const;

private:
    QString detail(const Conversation& conversation) const;

    QList<Conversation> m_rows;
    MediumDate m_dates;
    GroupedCount m_counts;
};

}  // namespace quillo::ui
