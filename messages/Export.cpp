#include "messages/Messages.h"

#include "messages/ContactNames.h"
#include "messages/SeenLines.h"
#include "messages/Statement.h"
#include "messages/Text.h"
#include "messages/TranscriptClock.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

constexpr const char* exportPrefix
    = "SELECT m.date, m.is_from_me, m.text, m.attributedBody, h.id, m.cache_has_attachments,\n"
      "  (SELECT a.mime_type FROM message_attachment_join maj JOIN attachment a ON a.ROWID = maj.attachment_id "
      "WHERE maj.message_id = m.ROWID LIMIT 1)\n"
      "FROM chat_message_join cmj JOIN message m ON m.ROWID = cmj.message_id "
      "LEFT JOIN handle h ON h.ROWID = m.handle_id\n"
      "WHERE cmj.chat_id IN (";

constexpr const char* exportSuffix = ") AND m.associated_message_type = 0 AND m.item_type = 0\n"
                                     "ORDER BY m.date";

// The chat ids are integers written in decimal, so nothing but digits, minus signs and commas
// can enter the statement.
QByteArray exportSql(const QList<qint64>& chatIds)
{
    QByteArray sql(exportPrefix);
    for (qsizetype i = 0; i < chatIds.size(); ++i) {
        if (i > 0) {
            sql += ',';
        }
        sql += QByteArray::number(chatIds[i]);
    }
    return sql + exportSuffix;
}

// The white space the body is trimmed of: space separators, U+0009 to U+000D, U+0085, U+2028, U+2029.
bool isWhitespaceOrNewline(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 || text::isSpaceSeparator(c);
}

QString body(const Statement& row)
{
    QString text = row.text(2);
    if (text.isEmpty()) {
        if (const void* blob = sqlite3_column_blob(row.handle(), 3)) {
            const qsizetype size = sqlite3_column_bytes(row.handle(), 3);
            text = MessagesDB::decodeAttributed(QByteArrayView(static_cast<const char*>(blob), size))
                       .value_or(QString());
        }
    }
    text.remove(QChar(0xFFFC));
    const QStringView kept = text::trimmed(text, isWhitespaceOrNewline);
    if (!kept.isEmpty()) {
        return kept.size() == text.size() ? text : kept.toString();
    }
    if (row.integer(5) != 1) {
        return {};
    }
    return row.text(6).startsWith(u"image/"_s) ? u"image omitted"_s : u"<Media omitted>"_s;
}

QString sender(const Statement& row, const ContactNames& names, const QString& me)
{
    QString who = row.integer(1) == 1 ? me : names.name(row.isNull(4) ? u"?"_s : row.text(4));
    return who.replace(u':', u' ');
}

}  // namespace

Transcript MessagesDB::exportTranscript(
    const Conversation& conversation, const ContactNames& names, const QString& me) const
{
    Transcript transcript;
    transcript.text = u"Quillo Export · iMessage · "_s + conversation.title + u'\n';
    const TranscriptClock clock;
    SeenLines seen(transcript.text);
    Statement rows(m_db, exportSql(conversation.chatIds).constData());
    while (rows.valid() && rows.next()) {
        const QString text = body(rows);
        if (text.isEmpty()) {
            continue;
        }
        // Each line is written in place, then taken back if an equivalent one came before.
        const qsizetype start = transcript.text.size();
        transcript.text
            += u'[' + clock.format(messageDate(rows.integer(0))) + u"] "_s + sender(rows, names, me) + u": "_s + text;
        if (seen.add(start, transcript.text.size() - start)) {
            transcript.text += u'\n';
            ++transcript.count;
        } else {
            transcript.text.truncate(start);
        }
    }
    return transcript;
}

}  // namespace quillo
