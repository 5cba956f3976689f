#pragma once

#include <QHash>
#include <QString>

// The table of every user-visible text, by key and then by language code.
namespace quillo::l10n {

using StringTable = QHash<QString, QHash<QString, QString>>;

// Every key with its text in each supported language, built on first use.
const StringTable& strings();

// The host name of the upload service, fixed when the application is built.
QString uploadHost();

}  // namespace quillo::l10n
