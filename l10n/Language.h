#pragma once

#include <QString>
#include <QStringList>

// The choice of the display language from the user's preferred languages.
namespace quillo::l10n {

// The languages the texts exist in: "fr", "en", "es", "pt" and "nl".
const QStringList& supportedLanguages();

// The language used when nothing the user prefers is supported: "en".
QString fallbackLanguage();

// The user's preferred languages, most preferred first, as the raw entries of the environment: each
// entry of LANGUAGE, then the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, unless
// that one is "C" or "POSIX".
QStringList preferredLanguages();

// The first supported language that begins one of the entries, in order, or the fallback. An entry
// names a language when its first two user-perceived characters are exactly, case included, one of
// the supported codes: "pt_BR" and "es-419" do, "FR-fr" does not.
QString chooseLanguage(const QStringList& preferred);

}  // namespace quillo::l10n
