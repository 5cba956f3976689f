/*
 * Picks the Qt catalogue matching the application's language and installs it.
 */
#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "l10n/L10n.h"

using namespace Qt::StringLiterals;

namespace quillo::ui {

QString qtCatalogue(const QString& language)
{
    return u"qtbase_"_s + (language == u"pt"_s ? u"pt_BR"_s : language);
}

bool installQtTranslations(QCoreApplication& application)
{
    // Owned by the application, because installing a translator does not transfer ownership and it
    // must outlive this call.
    auto* translator = new QTranslator(&application);
    if (!translator->load(qtCatalogue(L::lang()), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace quillo::ui
