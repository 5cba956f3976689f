#include "messages/Messages.h"

#include "messages/ContactNames.h"
#include "messages/Period.h"
#include "messages/SeenLines.h"
#include "messages/Statement.h"
#include "messages/Text.h"
#include "messages/TranscriptClock.h"
#include "messages/Utf8.h"

#include <string>
#include <string_view>
#include <unordered_map>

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

QByteArray exportSql(const QList<qint64>& chatIds)
{
    return exportPrefix + decimalList(chatIds) + exportSuffix;
}

// The white space the body is trimmed of: space separators, U+0009 to U+000D, U+0085, U+2028, U+2029.
bool isWhitespaceOrNewline(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 || text::isSpaceSeparator(c);
}

constexpr QByteArrayView objectReplacement("\xEF\xBF\xBC");

// The message's body as its line gives it, as well-formed UTF-8, or nothing when the row makes no
// line. It lies in the row or in `scratch`, and holds until the next step or the next call.
QByteArrayView body(const Statement& row, QByteArray& scratch)
{
    QByteArrayView text = row.utf8(2);
    if (text.isEmpty()) {
        if (const void* blob = sqlite3_column_blob(row.handle(), 3)) {
            const qsizetype size = sqlite3_column_bytes(row.handle(), 3);
            scratch = MessagesDB::decodeAttributed(QByteArrayView(static_cast<const char*>(blob), size))
                          .value_or(QString())
                          .toUtf8();
            text = scratch;
        }
    } else if (!utf8::isWellFormed(text)) {
        scratch = utf8::wellFormed(text);
        text = scratch;
    }
    if (text.contains(objectReplacement.front()) && text.contains(objectReplacement)) {
        scratch = text.toByteArray().replace(objectReplacement, "");
        text = scratch;
    }
    const QByteArrayView kept = utf8::trimmed(text, isWhitespaceOrNewline);
    if (!kept.isEmpty()) {
        return kept;
    }
    if (row.integer(5) != 1) {
        return {};
    }
    return row.utf8(6).startsWith("image/") ? QByteArrayView("image omitted") : QByteArrayView("<Media omitted>");
}

// The senders of one export as their lines give them: `me` for the user's own messages, else the
// handle's display name, with every ":" made a space. Each handle is looked up once, so one
// transcript names each sender one way even while the index reloads.
class Senders
{
public:
    Senders(const ContactNames& names, const QString& me)
        : m_names(names)
        , m_me(written(me))
    {
    }

    QByteArrayView of(const Statement& row)
    {
        if (row.integer(1) == 1) {
            return m_me;
        }
        const QByteArrayView handle = row.isNull(4) ? QByteArrayView("?") : row.utf8(4);
        const std::string_view key(handle.data(), static_cast<size_t>(handle.size()));
        auto found = m_byHandle.find(key);
        if (found == m_byHandle.end()) {
            found = m_byHandle.emplace(key, written(m_names.name(QString::fromUtf8(handle)))).first;
        }
        return found->second;
    }

private:
    struct Hash : std::hash<std::string_view>
    {
        using is_transparent = void;
    };

    static QByteArray written(QString name) { return name.replace(u':', u' ').toUtf8(); }

    const ContactNames& m_names;
    const QByteArray m_me;
    std::unordered_map<std::string, QByteArray, Hash, std::equal_to<>> m_byHandle;
};

}  // namespace

Transcript MessagesDB::exportTranscript(
    const Conversation& conversation, const ContactNames& names, const QString& me, const Period& period) const
{
    const std::lock_guard serving(m_connection);
    Transcript transcript;
    QByteArray& out = transcript.text;
    out = (u"Quillo Export · iMessage · "_s + conversation.title).toUtf8() + '\n';
    const TranscriptClock clock;
    const PeriodBounds bounds(period);
    Senders senders(names, me);
    SeenLines seen(out, conversation.count);
    QByteArray scratch;
    Statement rows(connection(), exportSql(conversation.chatIds).constData());
    while (rows.valid() && rows.next()) {
        // Rows come in order of their raw dates, which mix seconds and nanoseconds: those outside
        // the period are passed over one by one rather than ending the loop.
        const TimePoint time = messageDate(rows.integer(0));
        if (!bounds.contains(time)) {
            continue;
        }
        const QByteArrayView text = body(rows, scratch);
        if (text.isEmpty()) {
            continue;
        }
        // Each line is written in place, then taken back if an equivalent one came before.
        const qsizetype start = out.size();
        out += '[';
        clock.write(out, time);
        out += "] ";
        out += senders.of(rows);
        out += ": ";
        out += text;
        if (seen.add(start, out.size() - start)) {
            out += '\n';
            ++transcript.count;
        } else {
            out.truncate(start);
        }
    }
    transcript.complete = !rows.failed();
    return transcript;
}

QList<bool> MessagesDB::holdLines(const Conversation& conversation, const QList<Period>& periods) const
{
    const std::lock_guard serving(m_connection);
    QList<PeriodBounds> bounds;
    for (const Period& period : periods) {
        bounds.append(PeriodBounds(period));
    }
    QList<bool> held(periods.size(), false);
    qsizetype open = held.size();
    QByteArray scratch;
    Statement rows(connection(), exportSql(conversation.chatIds).constData());
    while (open > 0 && rows.valid() && rows.next()) {
        const TimePoint time = messageDate(rows.integer(0));
        bool bodyRead = false;
        bool makesLine = false;
        for (qsizetype i = 0; i < held.size(); ++i) {
            if (held[i] || !bounds[i].contains(time)) {
                continue;
            }
            if (!bodyRead) {
                makesLine = !body(rows, scratch).isEmpty();
                bodyRead = true;
            }
            if (makesLine) {
                held[i] = true;
                --open;
            }
        }
    }
    // Rows that could not be read may hold lines: a failed statement tells no period empty.
    if (!rows.valid() || rows.failed()) {
        held.fill(true);
    }
    return held;
}

}  // namespace quillo
