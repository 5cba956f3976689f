#pragma once

#include <QString>
#include <QStringList>

// Every user-visible text of the application, in the language chosen once per process from the
// user's preferred languages, and the address of the upload page. Safe to read from any thread.
namespace quillo::L {

// The text of `key` in the chosen language, else in English, else the key itself. Without
// arguments the text is returned as it is; with arguments each "%@" is replaced, left to right, by
// the next argument, and "%%" stands for "%". A "%@" left without an argument stays as it is.
QString t(const QString& key, const QStringList& args = {});

// The chosen language code: "fr", "en", "es", "pt" or "nl".
const QString& lang();

// The address of the upload page on the maker's web service, in the chosen language.
const QString& site();

}  // namespace quillo::L
