/*
 * Keeps the conversations as plain values and makes their texts only when a view asks for them.
 * setConversations swaps the whole list inside a model reset; data() then answers by role, with
 * detail() and date() running the shared formatters. Row numbers hold only until the next reset,
 * so a row has to be found again by its id through rowOf().
 */
#include "ui/ConversationListModel.h"

#include "l10n/L10n.h"
#include "messages/Text.h"

using namespace Qt::StringLiterals;

namespace quillo::ui {

ConversationListModel::ConversationListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

ConversationListModel::~ConversationListModel() = default;

void ConversationListModel::setConversations(QList<Conversation> conversations)
{
    if (conversations == m_rows) {
        return;
    }
    // A reset makes attached views drop their selection and current row, which is why an equal
    // list returns before reaching it.
    beginResetModel();
    m_rows = std::move(conversations);
    endResetModel();
}

int ConversationListModel::rowOf(const QString& id) const
{
    // Scans from the top, so with duplicate ids the first row wins.
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        if (text::canonicallyEqual(m_rows[row].id, id)) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

int ConversationListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const
{
    // Turns away invalid, out-of-range and other models' indexes, so the row below is within
    // m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Conversation& conversation = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return conversation.title;
    case Qt::AccessibleDescriptionRole:
        // What the row shows beside its title, for a screen reader.
        return QString(detail(conversation) + u", "_s + date(conversation.last));
    case IdRole:
        return conversation.id;
    case DetailRole:
        return detail(conversation);
    case DateRole:
        return date(conversation.last);
    case AvatarRole:
        return avatarLetter(conversation.title);
    case GroupRole:
        return conversation.isGroup;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(DetailRole, "detail");
    names.insert(DateRole, "date");
    names.insert(AvatarRole, "avatar");
    names.insert(GroupRole, "group");
    return names;
}

QString ConversationListModel::avatarLetter(const QString& title)
{
    return text::leftCharacters(title, 1).toUpper();
}

QString ConversationListModel::detail(const Conversation& conversation) const
{
    const QString messages = L::t(u"list.count"_s, { m_counts(conversation.count) });
    if (!conversation.isGroup) {
        return messages;
    }
    return L::t(u"list.group"_s) + u" \u00B7 "_s + messages;
}

QString ConversationListModel::date(TimePoint time) const
{
    return m_dates(time);
}

}  // namespace quillo::ui
