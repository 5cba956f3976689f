/*
 * Writes a history of many small chats. One loop numbers the chats and makes each a person or a
 * group, with the list of people so far supplying the groups' members. All choices here draw from
 * one random generator, so adding, removing or reordering a draw changes everything after it.
 */
#include "bench/WideHistory.h"

#include "tools/HistoryWriter.h"
#include "tools/Random.h"
#include "tools/SampleText.h"

#include <QList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillo::bench {

namespace {

constexpr quint64 seed = 23;
constexpr qint64 firstDate = 600'000'000;  // January 2020, in seconds
// More than the three seconds a chat can span, so chats do not overlap in time and a higher number
// is always newer.
constexpr qint64 chatSpacing = 1000;  // seconds between the first messages of consecutive chats

struct WideChat
{
    qint64 id = 0;
    QList<qint64> members;
};

WideChat addPerson(tools::HistoryWriter& writer, tools::Random& random, qint64 number)
{
    const QString handle = number % 3 == 0 ? tools::sampleEmail(random, number) : tools::samplePhone(random, number);
    const qint64 person = writer.addHandle(handle);
    return { writer.addChat({ person }), { person } };
}

// Every group holds the person met just before it, whom no earlier group holds, so no two groups
// have the same members and none merge.
WideChat addGroup(tools::HistoryWriter& writer, tools::Random& random, const QList<qint64>& people, qint64 number)
{
    const qsizetype size = std::min<qsizetype>(random.between(2, 4), people.size());
    const QList<qint64> members = people.sliced(people.size() - size);
    // Groups come at numbers 4, 9, 14, so number / 5 counts them 0, 1, 2 and the even ones are
    // named. The count in the name keeps groups apart when the generator repeats a name.
    const bool named = number / 5 % 2 == 0;
    const QString name = named ? tools::sampleGroupName(random) + u" #"_s + QString::number(number / 5) : QString();
    return { writer.addChat(members, name), members };
}

void addMessages(tools::HistoryWriter& writer, tools::Random& random, const WideChat& chat, qint64 number)
{
    const qint64 count = random.between(1, 3);
    for (qint64 i = 0; i < count; ++i) {
        tools::MessageRow row { .chat = chat.id, .date = firstDate + number * chatSpacing + i };
        row.fromMe = random.chance(0.45);
        // One's own message in a group has no single other party, so its handle is 0. In a
        // one-to-one chat it carries the other person's handle, as a received message does.
        row.handle = row.fromMe && chat.members.size() > 1 ? 0 : random.pick(chat.members);
        row.text = tools::sampleBody(random);
        writer.addMessage(row);
    }
}

}  // namespace

void writeWideHistory(const QString& home, qint64 count)
{
    tools::HistoryWriter writer(home, seed);
    tools::Random random(seed);
    QList<qint64> people;
    for (qint64 number = 0; number < count; ++number) {
        // Four people exist by number 4, so the size test holds for every group.
        const bool group = number % 5 == 4 && people.size() >= 2;
        const WideChat chat = group ? addGroup(writer, random, people, number) : addPerson(writer, random, number);
        // Only one-to-one chats add people, which puts someone new at the end of the list before
        // each group takes its members from there.
        if (!group) {
            people.append(chat.members.first());
        }
        addMessages(writer, random, chat, number);
    }
    writer.finish();
}

}  // namespace quillo::bench
