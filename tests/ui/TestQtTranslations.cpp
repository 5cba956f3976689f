/*
 * Checks that each listed language leads to a catalogue of Qt's own texts that can be loaded, and
 * that installing the translations makes Qt's folder chooser speak the chosen language. The first
 * test loads the catalogues into a translator of its own; the second goes through the application,
 * in French as set at the start.
 */
#include <QApplication>
#include <QLibraryInfo>
#include <QTest>
#include <QTranslator>

#include "l10n/L10n.h"
#include "ui/QtTranslations.h"

using namespace Qt::StringLiterals;
namespace L = quillo::L;

class TestQtTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyLanguageHasItsCatalogue_data();
    void everyLanguageHasItsCatalogue();
    void folderChooserSpeaksTheChosenLanguage();
};

void TestQtTranslations::initTestCase()
{
    qputenv("LANGUAGE", "fr");
    QCOMPARE(L::lang(), u"fr"_s);
}

void TestQtTranslations::everyLanguageHasItsCatalogue_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("directory");  // the folder chooser's "Directory:"
    QTest::newRow("French") << u"fr"_s << u"qtbase_fr"_s << u"Dossier :"_s;
    // QTranslator gives an empty text when it has no entry, and Qt then shows the source text,
    // which is English already.
    QTest::newRow("English") << u"en"_s << u"qtbase_en"_s << QString();
    QTest::newRow("Spanish") << u"es"_s << u"qtbase_es"_s << u"Directorio:"_s;
    // The catalogue's name is not always the language's code: "pt" must become "qtbase_pt_BR".
    QTest::newRow("Portuguese, as in Brazil") << u"pt"_s << u"qtbase_pt_BR"_s << u"Pasta:"_s;
    QTest::newRow("Dutch") << u"nl"_s << u"qtbase_nl"_s << u"Map:"_s;
}

void TestQtTranslations::everyLanguageHasItsCatalogue()
{
    QFETCH(QString, language);
    QFETCH(QString, catalogue);
    QFETCH(QString, directory);
    QCOMPARE(quillo::ui::qtCatalogue(language), catalogue);
    // scripts/install-deps installs qt6-translations-l10n.
    QTranslator translator;
    QVERIFY(translator.load(catalogue, QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCOMPARE(translator.translate("QFileDialog", "Directory:"), directory);
}

void TestQtTranslations::folderChooserSpeaksTheChosenLanguage()
{
    QVERIFY(quillo::ui::installQtTranslations(*qApp));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Directory:"), u"Dossier :"_s);
}

QTEST_MAIN(TestQtTranslations)
#include "TestQtTranslations.moc"
