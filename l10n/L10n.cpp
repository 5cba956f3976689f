#include "l10n/L10n.h"

#include "l10n/Language.h"
#include "l10n/Strings.h"

using namespace Qt::StringLiterals;

namespace quillo::L {

namespace {

// The text of `key` in the chosen language or in the fallback language, or the key itself.
const QString& lookup(const QString& key)
{
    const l10n::StringTable& table = l10n::shownStrings();
    const auto texts = table.constFind(key);
    if (texts == table.cend()) {
        return key;
    }
    for (const QString& language : { lang(), l10n::fallbackLanguage() }) {
        const auto text = texts->constFind(language);
        if (text != texts->cend()) {
            return *text;
        }
    }
    return key;
}

// Replaces each "%@" of `format` by the next of `args`; "%%" is a literal "%". Arguments are
// inserted as they are, so a "%@" inside one is not expanded again.
QString substitute(QStringView format, const QStringList& args)
{
    QString result;
    result.reserve(format.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QStringView rest = format.sliced(i);
        if (rest.startsWith(u"%@") && next < args.size()) {
            result += args.at(next++);
            ++i;
        } else if (rest.startsWith(u"%%")) {
            result += u'%';
            ++i;
        } else {
            result += format.at(i);
        }
    }
    return result;
}

}  // namespace

QString t(const QString& key, const QStringList& args)
{
    const QString& text = lookup(key);
    return args.isEmpty() ? text : substitute(text, args);
}

const QString& lang()
{
    static const QString chosen = l10n::chooseLanguage(l10n::preferredLanguages());
    return chosen;
}

const QString& site()
{
    static const QString address
        = u"https://"_s + l10n::uploadHost() + u"/rapport/nouveau?app=imessage&methode=mac&lang="_s + lang();
    return address;
}

}  // namespace quillo::L
