/*
 * Writes who takes part in a sample history and which chats they share. Handles go in first,
 * because a chat is made from the ids that addHandle returns; each chat is then also kept as a
 * CastChat, from which the generator later picks senders. The fixed people and chats come first
 * and draw nothing at random. The ordinary chats after them share one Random, so an added or
 * dropped draw changes what follows it.
 */
#include "tools/SampleCast.h"

#include <algorithm>

#include "tools/SampleText.h"

namespace quillo::tools {

namespace {

const QString iMessage = QStringLiteral("iMessage");
const QString sms = QStringLiteral("SMS");

// The people every sample history has. Some are reachable in more than one way: the same number
// over iMessage and SMS, or a number and an e-mail address of one person.
struct People
{
    qint64 partner = 0;  // +33612345678 over iMessage
    qint64 partnerSms = 0;  // the same number over SMS
    // One person under two handles: each has a one-to-one chat of its own, and the groups contain
    // sometimes the one, sometimes the other.
    qint64 samPhone = 0;
    qint64 samEmail = 0;
    qint64 jordan = 0;
    qint64 priya = 0;
    qint64 landlord = 0;
    qint64 rcs = 0;
    qint64 shortCode = 0;
    qint64 nora = 0;
    qint64 kenji = 0;
};

// The spellings vary, with spaces, brackets, a missing country code or capitals in an e-mail
// address, so a reader of the history cannot count on a uniform format.
People writePeople(HistoryWriter& writer)
{
    People p;
    p.partner = writer.addHandle(QStringLiteral("+33612345678"), iMessage);
    p.partnerSms = writer.addHandle(QStringLiteral("+33612345678"), sms);
    p.samPhone = writer.addHandle(QStringLiteral("+1 (415) 555-0134"), iMessage);
    p.samEmail = writer.addHandle(QStringLiteral("sam.rivera@icloud.com"), iMessage);
    p.jordan = writer.addHandle(QStringLiteral("Jordan.Lee@Gmail.com"), iMessage);
    p.priya = writer.addHandle(QStringLiteral("+44 7700 900123"), iMessage);
    p.landlord = writer.addHandle(QStringLiteral("(212) 555-0199"), sms);
    p.rcs = writer.addHandle(QStringLiteral("+14155550188"), QStringLiteral("RCS"));
    p.shortCode = writer.addHandle(QStringLiteral("22395"), sms);
    p.nora = writer.addHandle(QStringLiteral("nora@example.org"), iMessage);
    p.kenji = writer.addHandle(QStringLiteral("+81 90-1234-5678"), iMessage);
    return p;
}

CastChat chat(
    HistoryWriter& writer, const QList<qint64>& members, const QString& name, const QString& service = iMessage)
{
    // The number of members decides, not the name, as some groups have none.
    const bool group = members.size() != 1;
    return { writer.addChat(members, name, service), members, group, name, service };
}

// The order and the number of chats both matter. SampleHistory.cpp takes the first chats of the
// wanted kind as the busiest, so the partner's iMessage chat must stay in front. There are 18
// chats, as fewestChats says: a shape asking for 20 gets 2 ordinary ones. Nine are one-to-one and
// nine are groups, so mostBusiest can be met by either kind. Two groups share the name "Book club"
// but not their members.
QList<CastChat> writeFixedChats(HistoryWriter& writer, const People& p)
{
    return {
        chat(writer, { p.partner }, {}),
        chat(writer, { p.partnerSms }, {}, sms),
        chat(writer, { p.samPhone }, {}),
        chat(writer, { p.samEmail }, {}),
        chat(writer, { p.jordan }, {}),
        chat(writer, { p.priya }, {}),
        chat(writer, { p.landlord }, {}, sms),
        chat(writer, { p.rcs }, {}, QStringLiteral("RCS")),
        chat(writer, { p.shortCode }, {}, sms),
        chat(writer, { p.partner, p.samPhone, p.priya }, QStringLiteral("Family")),
        chat(writer, { p.jordan, p.nora, p.kenji }, QStringLiteral("Climbing 🧗")),
        chat(writer, { p.samEmail, p.jordan, p.priya, p.nora },
            QStringLiteral("Trip planning / \"Lake House\": who's in? * snacks | <RSVP> 100% by Friday, please!")),
        chat(writer, { p.priya, p.nora }, QStringLiteral("Cafe\u0301 crew")),
        chat(writer, { p.partner, p.nora }, QStringLiteral("👨‍👩‍👧 Home")),
        chat(writer, { p.samPhone, p.jordan }, {}),
        chat(writer, { p.partnerSms, p.landlord }, {}, sms),
        chat(writer, { p.jordan, p.nora }, QStringLiteral("Book club")),
        chat(writer, { p.priya, p.kenji, p.samEmail }, QStringLiteral("Book club")),
    };
}

CastChat writeOrdinaryChat(HistoryWriter& writer, Random& random, qint64 number)
{
    // About 35% get an e-mail address, always over iMessage. Of the other 65%, 0.85 use iMessage,
    // so roughly one chat in ten is SMS.
    if (random.chance(0.35)) {
        return chat(writer, { writer.addHandle(sampleEmail(random, number), iMessage) }, {});
    }
    const QString& service = random.chance(0.85) ? iMessage : sms;
    return chat(writer, { writer.addHandle(samplePhone(random, number), service) }, {}, service);
}

CastChat writeOrdinaryGroup(HistoryWriter& writer, Random& random, const QList<qint64>& people)
{
    QList<qint64> members;
    // The loop below collects distinct members and would never end if it wanted more than there
    // are: with five people, a draw of 6 becomes 5.
    const qint64 size = std::min<qint64>(random.between(2, 7), people.size());
    while (members.size() < size) {
        const qint64 member = random.pick(people);
        if (!members.contains(member)) {
            members.append(member);
        }
    }
    return chat(writer, members, random.chance(0.5) ? sampleGroupName(random) : QString());
}

}  // namespace

QList<CastChat> writeCast(HistoryWriter& writer, Random& random, qint64 ordinaryChats)
{
    const People people = writePeople(writer);
    QList<CastChat> chats = writeFixedChats(writer, people);
    // The people that ordinary groups draw from, one handle each: partnerSms and samEmail are left
    // out, so neither person can be in a group twice.
    QList<qint64> everyone { people.partner, people.samPhone, people.jordan, people.priya, people.nora };
    for (qint64 number = 0; number < ordinaryChats; ++number) {
        // Every fifth chat is a group: 12 ordinary chats give groups at numbers 4 and 9 and ten
        // one-to-one chats.
        if (number % 5 == 4) {
            chats.append(writeOrdinaryGroup(writer, random, everyone));
            continue;
        }
        chats.append(writeOrdinaryChat(writer, random, number));
        // Ordinary groups are written as iMessage chats, so SMS handles stay out of the pool.
        if (chats.last().service == iMessage) {
            everyone.append(chats.last().members.first());
        }
    }
    return chats;
}

}  // namespace quillo::tools
