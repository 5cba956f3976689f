#include "l10n/Language.h"

#include <QTextBoundaryFinder>
#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace quillo::l10n {

namespace {

// The first `count` user-perceived characters of `text`, or all of it when it is shorter.
QString leadingCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        end = next;
    }
    return text.left(end);
}

// The locale that decides the language of messages, as the C library picks it.
QString messagesLocale()
{
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return {};
}

}  // namespace

const QStringList& supportedLanguages()
{
    static const QStringList languages { u"fr"_s, u"en"_s, u"es"_s, u"pt"_s, u"nl"_s };
    return languages;
}

QString fallbackLanguage()
{
    return u"en"_s;
}

QStringList preferredLanguages()
{
    QStringList preferred = qEnvironmentVariable("LANGUAGE").split(u':', Qt::SkipEmptyParts);
    const QString locale = messagesLocale();
    if (!locale.isEmpty() && locale != u"C"_s && locale != u"POSIX"_s) {
        preferred.append(locale);
    }
    return preferred;
}

QString chooseLanguage(const QStringList& preferred)
{
    for (const QString& entry : preferred) {
        const QString code = leadingCharacters(entry, 2);
        if (supportedLanguages().contains(code)) {
            return code;
        }
    }
    return fallbackLanguage();
}

}  // namespace quillo::l10n
