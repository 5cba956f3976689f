#pragma once

#include <QString>

class QCoreApplication;

namespace quillo::ui {

// The name of Qt's own catalogue of texts (its folder chooser, its standard buttons) for one of
// the supported language codes: "qtbase_" and the code, Portuguese taking the Brazilian one, in
// which the application's own Portuguese texts are written.
QString qtCatalogue(const QString& language);

// Installs Qt's catalogue for the chosen language into `application`, from Qt's translations
// folder; false when it is not there (qt6-translations-l10n is not installed), and Qt's texts
// then stay in English.
bool installQtTranslations(QCoreApplication& application);

}  // namespace quillo::ui
