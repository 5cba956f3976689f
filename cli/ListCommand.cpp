/*
 * Writes the conversations held by the session's model to standard output, in the model's order,
 * then ends the session with an exit code. Whatever could be listed is written even if part of the
 * history was unreadable. The warning about that goes to standard error, which keeps the JSON on
 * standard output parseable.
 */
#include "cli/ListCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/ExitCode.h"
#include "cli/IsoTime.h"
#include "cli/LocaleFormat.h"
#include "cli/Output.h"
#include "cli/Session.h"
#include "cli/Table.h"
#include "l10n/L10n.h"

using namespace Qt::StringLiterals;

namespace quillo::cli {

namespace {

QJsonObject conversationObject(const Conversation& conversation)
{
    // Each of these numbers also works in an id of the form "chat:N": with chatIds [12, 40],
    // "chat:40" matches this conversation.
    QJsonArray chatIds;
    for (const qint64 chatId : conversation.chatIds) {
        chatIds.append(chatId);
    }
    return {
        { u"id"_s, conversation.id },
        { u"chatIds"_s, chatIds },
        { u"title"_s, conversation.title },
        { u"isGroup"_s, conversation.isGroup },
        { u"count"_s, conversation.count },
        { u"last"_s, isoUtc(conversation.last) },
    };
}

QString json(const QList<Conversation>& conversations)
{
    QJsonArray array;
    for (const Conversation& conversation : conversations) {
        array.append(conversationObject(conversation));
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)) + u'\n';
}

// Title, group marker, message count, date of the last message, id.
QString table(const QList<Conversation>& conversations)
{
    using Align = Table::Align;
    Table rows({ Align::left, Align::left, Align::right, Align::left, Align::left });
    const QString group = L::t(u"list.group"_s);
    for (const Conversation& conversation : conversations) {
        // A conversation that is no group gets an empty cell, not a missing one, so that the count
        // stays in the third, right-aligned column.
        rows.addRow({ conversation.title, conversation.isGroup ? group : QString(), groupedCount(conversation.count),
            mediumDate(conversation.last), conversation.id });
    }
    return rows.text();
}

}  // namespace

void listConversations(Session& session, bool asJson)
{
    const QList<Conversation>& conversations = session.model()->conversations();
    const bool written = writeOut(asJson ? json(conversations) : table(conversations));
    const bool complete = session.model()->listingComplete();
    if (!complete) {
        complain(u"quillo-export-cli: part of the history could not be read; conversations may be missing."_s);
    }
    // Both must hold: a listing written without error but with conversations possibly missing
    // still ends with 1, so a script can tell it from a whole one.
    session.finish(written && complete ? exitCode::success : exitCode::failure);
}

}  // namespace quillo::cli
