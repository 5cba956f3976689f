#include "tools/SampleHistory.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "tools/ArchivedString.h"
#include "tools/HistoryWriter.h"
#include "tools/Random.h"
#include "tools/SampleCast.h"
#include "tools/SampleText.h"

namespace quillo::tools {

namespace {

constexpr qint64 firstSecond = 500'000'000;  // November 2016
constexpr qint64 lastSecond = 720'000'000;  // October 2023
constexpr qint64 nanosecondsFrom = 528'000'000;  // macOS 10.13, autumn 2017, began storing nanoseconds
constexpr double busiestShare = 0.26;
const QString objectReplacement = QStringLiteral("\uFFFC");

qint64 ordinaryChatCount(qint64 messages, const HistoryShape& shape)
{
    return shape.chats ? *shape.chats - fewestChats : std::min<qint64>(messages / 250, 4000);
}

qint64 walTailSize(qint64 messages)
{
    return messages < 6 ? messages / 2 : std::max<qint64>(3, messages / 100);
}

// The first of the chats that are groups, or one-to-one chats, as the shape wants its busiest.
std::vector<size_t> busiestChats(const QList<CastChat>& chats, const HistoryShape& shape)
{
    std::vector<size_t> busiest;
    for (qsizetype i = 0; i < chats.size() && qint64(busiest.size()) < shape.busiest; ++i) {
        if (chats.at(i).group == shape.busiestGroups) {
            busiest.push_back(static_cast<size_t>(i));
        }
    }
    return busiest;
}

// Running totals of the chats' shares of the messages. The busiest share busiestShare evenly; the
// others follow a Zipf-like law in a shuffled order, so a few are busy and most are quiet.
std::vector<double> cumulativeShares(
    Random& random, qsizetype chats, const HistoryShape& shape, const std::vector<size_t>& busiest)
{
    std::vector<qint64> ranks(static_cast<size_t>(chats));
    std::iota(ranks.begin(), ranks.end(), 0);
    for (size_t i = ranks.size() - 1; i > 1; --i) {
        std::swap(ranks[i], ranks[1 + random.below(i)]);
    }
    std::vector<double> shares(ranks.size());
    for (size_t i = 0; i < shares.size(); ++i) {
        shares[i] = 1.0 / static_cast<double>(ranks[i] + 4);
    }
    for (const size_t chat : busiest) {
        shares[chat] = 0;
    }
    const double rest = std::accumulate(shares.begin(), shares.end(), 0.0);
    const double each = rest * shape.busiestShare / (1 - shape.busiestShare) / static_cast<double>(busiest.size());
    for (const size_t chat : busiest) {
        shares[chat] = rest > 0 ? each : 1.0;
    }
    std::partial_sum(shares.begin(), shares.end(), shares.begin());
    return shares;
}

QString attachmentMimeType(Random& random)
{
    static const QList<std::pair<double, QString>> kinds { { 0.35, QStringLiteral("image/jpeg") },
        { 0.60, QStringLiteral("image/heic") }, { 0.72, QStringLiteral("image/png") },
        { 0.82, QStringLiteral("video/quicktime") }, { 0.90, QStringLiteral("audio/x-m4a") },
        { 0.96, QStringLiteral("application/pdf") } };
    const double kind = random.unit();
    for (const auto& [upTo, mimeType] : kinds) {
        if (kind < upTo) {
            return mimeType;
        }
    }
    return QString();
}

// Both archived classes occur in real databases; here the older messages get the immutable one.
QByteArray archivedBody(const QString& text, qint64 date)
{
    return archivedAttributedString(
        text, date < nanosecondsFrom ? ArchivedClass::attributedString : ArchivedClass::mutableAttributedString);
}

struct ChatState
{
    qint64 lastMessage = 0;  // the last text message, the one a reaction is about
    QString lastText;
};

class SampleWriter
{
public:
    SampleWriter(const QString& home, quint64 seed, qint64 messageCount, const HistoryShape& shape);
    void run();

private:
    qint64 dateOf(qint64 index);
    qsizetype chooseChat();
    void writeNext();
    void writeText(MessageRow row, qsizetype chat);
    void writeReaction(MessageRow row, qsizetype chat);
    void writeSystemItem(MessageRow row, const CastChat& chat);
    void writeAttachment(MessageRow row, bool captioned);
    qint64 add(const MessageRow& row);

    HistoryWriter m_writer;
    Random m_random;
    qint64 m_count;
    qint64 m_tailStart;
    qint64 m_written = 0;
    QList<CastChat> m_chats;
    std::vector<double> m_shares;
    std::vector<ChatState> m_states;
};

SampleWriter::SampleWriter(const QString& home, quint64 seed, qint64 messageCount, const HistoryShape& shape)
    : m_writer(home, seed, shape.statistics)
    , m_random(seed)
    , m_count(messageCount)
    , m_tailStart(messageCount - walTailSize(messageCount))
{
    m_chats = writeCast(m_writer, m_random, ordinaryChatCount(messageCount, shape));
    m_shares = cumulativeShares(m_random, m_chats.size(), shape, busiestChats(m_chats, shape));
    m_states.resize(static_cast<size_t>(m_chats.size()));
}

void SampleWriter::run()
{
    while (m_written < m_count) {
        writeNext();
    }
    m_writer.finish();
}

// The messages spread evenly over the years, each at a random moment of its own slot, so that
// dates never decrease from one message to the next.
qint64 SampleWriter::dateOf(qint64 index)
{
    const qint64 span = lastSecond - firstSecond;
    const qint64 from = firstSecond + span * index / m_count;
    const qint64 to = firstSecond + span * (index + 1) / m_count;
    const qint64 second
        = from + static_cast<qint64>(m_random.below(static_cast<quint64>(std::max<qint64>(1, to - from))));
    if (second < nanosecondsFrom) {
        return second;
    }
    return second * 1'000'000'000 + static_cast<qint64>(m_random.below(1'000'000'000));
}

qsizetype SampleWriter::chooseChat()
{
    const double point = m_random.unit() * m_shares.back();
    const auto found = std::upper_bound(m_shares.begin(), m_shares.end(), point);
    return std::min<qsizetype>(found - m_shares.begin(), m_chats.size() - 1);
}

void SampleWriter::writeNext()
{
    const qsizetype index = chooseChat();
    const CastChat& chat = m_chats.at(index);
    MessageRow row;
    row.chat = chat.id;
    row.date = dateOf(m_written);
    row.fromMe = m_random.chance(0.45);
    row.handle = row.fromMe && chat.group ? 0 : m_random.pick(chat.members);
    const double kind = m_random.unit();
    if (m_states[static_cast<size_t>(index)].lastMessage == 0 || kind >= 0.10) {
        writeText(row, index);
    } else if (kind < 0.04) {
        writeReaction(row, index);
    } else if (kind < 0.05) {
        writeSystemItem(row, chat);
    } else {
        writeAttachment(row, kind >= 0.09);
    }
}

// A fifth of the bodies are kept only in attributedBody, as newer versions of Messages do; now
// and then a message arrives twice, with the same sender, text and date.
void SampleWriter::writeText(MessageRow row, qsizetype chat)
{
    const QString body = sampleBody(m_random);
    row.attributedBody = archivedBody(body, row.date);
    if (!m_random.chance(0.2)) {
        row.text = body;
    }
    m_states[static_cast<size_t>(chat)] = { add(row), body };
    if (m_written < m_count && m_random.chance(0.004)) {
        add(row);
    }
}

void SampleWriter::writeReaction(MessageRow row, qsizetype chat)
{
    const ChatState& target = m_states[static_cast<size_t>(chat)];
    row.associatedMessageType = (m_random.chance(0.1) ? 3000 : 2000) + m_random.between(0, 5);
    row.associatedMessageGuid = QStringLiteral("p:0/") + m_writer.messageGuid(target.lastMessage);
    const QString text = reactionText(row.associatedMessageType, target.lastText);
    row.text = text;
    row.attributedBody = archivedBody(text, row.date);
    add(row);
}

// Groups see membership changes (1), renames (2), other group actions (3); every chat sees
// location sharing (4), kept audio messages (5) and calls (6).
void SampleWriter::writeSystemItem(MessageRow row, const CastChat& chat)
{
    row.itemType = chat.group ? m_random.between(1, 6) : m_random.between(4, 6);
    if (row.itemType == 1) {
        row.groupActionType = m_random.between(0, 1);
        row.otherHandle = m_random.pick(chat.members);
    } else if (row.itemType == 2) {
        row.groupTitle = chat.name.isEmpty() ? sampleGroupName(m_random) : chat.name;
    } else if (row.itemType == 3) {
        row.groupActionType = 1;
    }
    add(row);
}

// An attachment alone (text U+FFFC, or none), or with a caption before or after it.
void SampleWriter::writeAttachment(MessageRow row, bool captioned)
{
    row.hasAttachments = true;
    row.attachmentMimeTypes = { attachmentMimeType(m_random) };
    if (captioned) {
        const QString caption = sampleBody(m_random);
        const QString text = m_random.chance(0.5) ? objectReplacement + caption : caption + objectReplacement;
        row.text = text;
        row.attributedBody = archivedBody(text, row.date);
    } else if (m_random.chance(0.75)) {
        row.text = objectReplacement;
        row.attributedBody = archivedBody(objectReplacement, row.date);
    } else if (m_random.chance(0.5)) {
        row.attributedBody = archivedBody(objectReplacement, row.date);
    }
    add(row);
}

qint64 SampleWriter::add(const MessageRow& row)
{
    if (m_written == m_tailStart) {
        m_writer.startWalTail();
    }
    ++m_written;
    return m_writer.addMessage(row);
}

}  // namespace

void writeSampleHistory(const QString& home, quint64 seed, qint64 messageCount, const HistoryShape& shape)
{
    if (shape.busiest < 1 || shape.busiest > mostBusiest || shape.busiestShare < 0 || !(shape.busiestShare < 1)
        || (shape.chats && *shape.chats < fewestChats)) {
        throw std::invalid_argument("the history's shape is out of range");
    }
    SampleWriter(home, seed, messageCount, shape).run();
}

}  // namespace quillo::tools
