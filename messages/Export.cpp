#include "messages/Messages.h"

#include "messages/ContactNames.h"
#include "messages/Period.h"
#include "messages/ReadAhead.h"
#include "messages/SeenLines.h"
#include "messages/Statement.h"
#include "messages/Text.h"
#include "messages/TranscriptClock.h"
#include "messages/TranscriptRow.h"
#include "messages/Utf8.h"
#include "messages/database/OutsideDatabase.h"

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
// line. It lies in the row or in `scratch`, and holds as long as both do.
QByteArrayView body(const TranscriptRow& row, QByteArray& scratch)
{
    QByteArrayView text = row.text;
    if (text.isEmpty()) {
        if (row.hasAttributed) {
            scratch = MessagesDB::decodeAttributed(row.attributed).value_or(QString()).toUtf8();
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
    if (!row.hasAttachments) {
        return {};
    }
    return row.mimeType.startsWith("image/") ? QByteArrayView("image omitted") : QByteArrayView("<Media omitted>");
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

    QByteArrayView of(const TranscriptRow& row)
    {
        if (row.fromMe) {
            return m_me;
        }
        const QByteArrayView handle = row.hasHandle ? row.handle : QByteArrayView("?");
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

// The transcript's lines, each written in place, then taken back if an equivalent one came before.
class Lines
{
public:
    Lines(Transcript& transcript, qint64 expected, const ContactNames& names, const QString& me)
        : m_transcript(transcript)
        , m_senders(names, me)
        , m_seen(transcript.text, expected)
    {
    }

    void add(const TranscriptRow& row, TimePoint time, QByteArrayView text)
    {
        QByteArray& out = m_transcript.text;
        const qsizetype start = out.size();
        out += '[';
        m_clock.write(out, time);
        out += "] ";
        out += m_senders.of(row);
        out += ": ";
        out += text;
        if (m_seen.add(start, out.size() - start)) {
            out += '\n';
            ++m_transcript.count;
        } else {
            out.truncate(start);
        }
    }

private:
    Transcript& m_transcript;
    const TranscriptClock m_clock;
    Senders m_senders;
    SeenLines m_seen;
};

// The transcript, read on `db`, which nothing else uses meanwhile.
Transcript readTranscript(
    sqlite3* db, const Conversation& conversation, const ContactNames& names, const QString& me, const Period& period)
{
    Transcript transcript;
    transcript.text = (u"Quillo Export · iMessage · "_s + conversation.title).toUtf8() + '\n';
    Lines lines(transcript, conversation.count, names, me);
    const PeriodBounds bounds(period);
    QByteArray scratch;
    Statement rows(db, exportSql(conversation.chatIds).constData());
    bool failed = rows.failed();
    if (rows.valid()) {
        // Rows come in order of their raw dates, which mix seconds and nanoseconds: those outside
        // the period are passed over one by one rather than ending the reading.
        ReadAhead ahead(rows, [&bounds](qint64 date) { return bounds.contains(messageDate(date)); });
        while (const TranscriptRow* row = ahead.next()) {
            if (const QByteArrayView text = body(*row, scratch); !text.isEmpty()) {
                lines.add(*row, messageDate(row->date), text);
            }
        }
        failed = ahead.failed();
    }
    transcript.complete = !failed;
    return transcript;
}

}  // namespace

Transcript MessagesDB::exportTranscript(
    const Conversation& conversation, const ContactNames& names, const QString& me, const Period& period) const
{
    const std::lock_guard serving(m_connection);
    return readTranscript(connection(), conversation, names, me, period);
}

Transcript AsideReader::exportTranscript(
    const Conversation& conversation, const ContactNames& names, const QString& me, const Period& period) const
{
    return readTranscript(m_db->connection(), conversation, names, me, period);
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
                makesLine = !body(transcriptRow(rows), scratch).isEmpty();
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
