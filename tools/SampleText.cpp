/*
 * Makes up the texts of a sample history: message bodies, the wording of reactions, group names
 * and addresses. The bodies are put together from small fixed lists, with one draw choosing the
 * kind and further draws filling it in. Apart from reactionText, which depends on its arguments
 * alone, the public functions advance the caller's Random. Changing a list, a probability or the
 * number of draws therefore changes the history that a given seed produces.
 */
#include "tools/SampleText.h"

#include <QStringList>

namespace quillo::tools {

namespace {

// Whole messages that are awkward to store or show: right-to-left scripts, joined emoji, line
// breaks, and spaces or a tab at the ends. The list is built on the first call and shared from
// then on.
const QStringList& phrases()
{
    static const QStringList list {
        QStringLiteral("On my way!"),
        QStringLiteral("Did you see this?"),
        QStringLiteral("lol"),
        QStringLiteral("ok 👍"),
        QStringLiteral("👍🏽"),
        QStringLiteral("Happy birthday!! 🎉🎂"),
        QStringLiteral("Cafe\u0301 at 10?"),
        QStringLiteral("Cre\u0300me bru\u0302le\u0301e tonight, I promise"),
        QStringLiteral("مرحبا! كيف حالك اليوم؟"),
        QStringLiteral("שלום, מה שלומך?"),
        QStringLiteral("Meeting moved to room 4B — שלום to the new team"),
        QStringLiteral("See you at 7\nDon't forget the tickets"),
        QStringLiteral("Shopping list:\n- milk\n- eggs\n- coffee ☕️"),
        QStringLiteral("  sure  "),
        QStringLiteral("\tmaybe later "),
        QStringLiteral("👨‍👩‍👧‍👦 dinner on Sunday?"),
        QStringLiteral("🇫🇷 vs 🇧🇷 tonight!"),
        QStringLiteral("Ça marche, à demain"),
        QStringLiteral("Straße gesperrt – Umweg über die Brücke"),
        QStringLiteral("日本語のテキストです。"),
        QStringLiteral("Привет, как дела?"),
        QStringLiteral("Z\u0334a\u0338l\u0335g\u0336o\u0337 says hi"),
        QStringLiteral("Call me when you land ✈️"),
        QStringLiteral("Thanks!!!"),
        QStringLiteral("https://example.com/recipes/shakshuka"),
        QStringLiteral("😂😂😂"),
    };
    return list;
}

const QStringList& words()
{
    // The pieces are joined before the split, so each continuation starts with a space; without it
    // "think" and "that" would become one word. A doubled space would add an empty word. "the"
    // occurs three times and so fills three places in the list.
    static const QStringList list = QStringLiteral(
        "the train is late again can you pick up some bread tomorrow we should climb at the gym after work I think"
        " that movie was great honestly maybe weekend dinner naïve café photos from the trip are amazing traffic kids"
        " school meeting running early")
                                        .split(QLatin1Char(' '));
    return list;
}

const QStringList& emoji()
{
    // Several of these are sequences of code points, with a joiner or a skin tone, so an entry has
    // to be a string and not a single character.
    static const QStringList list {
        QStringLiteral("😊"),
        QStringLiteral("🙏"),
        QStringLiteral("❤️"),
        QStringLiteral("🔥"),
        QStringLiteral("🧗‍♀️"),
        QStringLiteral("👋🏾"),
        QStringLiteral("🤷‍♂️"),
        QStringLiteral("🎉"),
    };
    return list;
}

QString sentence(Random& random)
{
    QString text;
    // At least three words, so the text is not empty when its first character is read below.
    const qint64 count = random.between(3, 14);
    for (qint64 i = 0; i < count; ++i) {
        if (i > 0) {
            text += QLatin1Char(' ');
        }
        text += random.pick(words());
    }
    text[0] = text[0].toUpper();
    text += random.chance(0.2) ? QStringLiteral("?") : QStringLiteral(".");
    if (random.chance(0.15)) {
        text += QLatin1Char(' ') + random.pick(emoji());
    }
    return text;
}

// Several sentences joined by `separator`, at least 140 bytes of UTF-8 long.
QString longBody(Random& random, const QString& separator)
{
    QString text = sentence(random);
    // Below 140 bytes a piece is added without a draw; from there on each further piece has a 40%
    // chance. A text that reaches 150 bytes gets one more piece in 40% of cases and a second in
    // 16%. The size is counted in UTF-8, where é takes two bytes.
    while (text.toUtf8().size() < 140 || random.chance(0.4)) {
        // A phrase may contain line breaks itself, so a body joined with spaces can still have
        // several lines.
        text += separator + (random.chance(0.2) ? random.pick(phrases()) : sentence(random));
    }
    return text;
}

}  // namespace

QString sampleBody(Random& random)
{
    // The limits are running totals: 45% phrases, 46% single sentences, 6% long paragraphs, 2%
    // long texts over several lines, and 1% sentences with blanks around them. A draw of 0.98
    // gives the several lines. No branch returns an empty text.
    const double kind = random.unit();
    if (kind < 0.45) {
        return random.pick(phrases());
    }
    if (kind < 0.91) {
        return sentence(random);
    }
    if (kind < 0.97) {
        return longBody(random, QStringLiteral(" "));
    }
    if (kind < 0.99) {
        return longBody(random, QStringLiteral("\n"));
    }
    return QStringLiteral("  ") + sentence(random) + QStringLiteral(" \n");
}

// Type 2001 gives "Liked" and 3001 "Removed a like from", each followed by the original in curly
// quotes, uncut. Both lists must keep the same order, since one index serves them both.
QString reactionText(qint64 type, const QString& original)
{
    static const QStringList added { QStringLiteral("Loved"), QStringLiteral("Liked"), QStringLiteral("Disliked"),
        QStringLiteral("Laughed at"), QStringLiteral("Emphasized"), QStringLiteral("Questioned") };
    static const QStringList removed { QStringLiteral("Removed a heart from"), QStringLiteral("Removed a like from"),
        QStringLiteral("Removed a dislike from"), QStringLiteral("Removed a laugh from"),
        QStringLiteral("Removed an exclamation from"), QStringLiteral("Removed a question mark from") };
    const QStringList& verbs = type >= 3000 ? removed : added;
    // The second remainder keeps the index inside the list: 2007 gives 7, then 1. The type must
    // not be negative.
    const qsizetype index = static_cast<qsizetype>(type % 1000) % verbs.size();
    return verbs.at(index) + QStringLiteral(" “") + original + QStringLiteral("”");
}

// Names repeat, and "Book club" is also used by two fixed chats, so a name does not identify a
// chat. About half get a year added.
QString sampleGroupName(Random& random)
{
    static const QStringList names { QStringLiteral("Book club"), QStringLiteral("Soccer parents ⚽️"),
        QStringLiteral("Roommates"), QStringLiteral("Wedding planning 💍"), QStringLiteral("Game night 🎲"),
        QStringLiteral("Office"), QStringLiteral("Dinner crew 🍝"), QStringLiteral("Ski trip"), QStringLiteral("Choir"),
        QStringLiteral("Neighbours") };
    const QString name = random.pick(names);
    return random.chance(0.5) ? name : name + QStringLiteral(" ") + QString::number(random.between(2015, 2023));
}

// The number keeps addresses apart when the same name and domain are drawn again, so callers must
// pass a different one each time.
QString sampleEmail(Random& random, qint64 number)
{
    static const QStringList first { QStringLiteral("alex"), QStringLiteral("maria"), QStringLiteral("chen"),
        QStringLiteral("fatima"), QStringLiteral("lukas"), QStringLiteral("aiko"), QStringLiteral("omar") };
    static const QStringList domains { QStringLiteral("icloud.com"), QStringLiteral("gmail.com"),
        QStringLiteral("example.org"), QStringLiteral("me.com") };
    return random.pick(first) + QLatin1Char('.') + QString::number(number) + QLatin1Char('@') + random.pick(domains);
}

QString samplePhone(Random& random, qint64 number)
{
    // Gives seven digits for any number from 0 to 8,999,999, and a different line for each.
    const qint64 line = 1'000'000 + number;
    switch (random.below(3)) {
    case 0:
        return QStringLiteral("+1646") + QString::number(line);
    case 1:
        return QStringLiteral("+1 (917) %1-%2").arg(line / 10'000).arg(line % 10'000, 4, 10, QLatin1Char('0'));
    default:
        return QStringLiteral("+33 6 %1 %2").arg(line / 10'000).arg(line % 10'000, 4, 10, QLatin1Char('0'));
    }
}

}  // namespace quillo::tools
