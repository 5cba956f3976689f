#pragma once

#include <QHash>
#include <QString>

// The table of every user-visible text, by key and then by language code.
namespace quillo::l10n {

using StringTable = QHash<QString, QHash<QString, QString>>;

// One text in each supported language, given in the order fr, en, es, pt, nl.
QHash<QString, QString> inEveryLanguage(
    const char16_t* fr, const char16_t* en, const char16_t* es, const char16_t* pt, const char16_t* nl);

// Every key with its text in each supported language, built on first use: the texts of a build
// for macOS.
const StringTable& strings();

// The texts that lead on, in every build: where and why a save or a load failed, where a file
// went without a Downloads folder, how a backup found is opened. strings() holds them too. Built
// on first use.
const StringTable& leadOnStrings();

// The texts of the desktop this build is for that stand in for the table's, with the keys only
// that desktop has, each in every supported language; empty on macOS. Built on first use.
const StringTable& desktopStrings();

// The texts this build shows: the table's, with the desktop's in their place.
const StringTable& shownStrings();

// The host name of the upload service, fixed when the application is built.
QString uploadHost();

}  // namespace quillo::l10n
