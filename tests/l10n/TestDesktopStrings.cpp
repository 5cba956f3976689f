/*
 * Compares the desktop's own texts with the shared table and with the merged table that the lookup
 * reads. Three tables meet here: l10n::strings(), l10n::desktopStrings(), which replaces or adds
 * keys, and l10n::shownStrings(), their union in which the desktop's text wins. Word checks run
 * over the merged table, so a text kept from the shared one is held to the same rules as a
 * replacement. L::t() is tried last, in French, which works because the language is set before the
 * first lookup.
 */
#include "l10n/L10n.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "l10n/Language.h"
#include "l10n/Strings.h"

using namespace Qt::StringLiterals;
namespace L = quillo::L;
namespace l10n = quillo::l10n;

// The texts a Linux build shows. The typography of every text, these included, is checked with the
// table's (TestStrings); here: what they may name, that they cover every language, and that the
// lookup prefers them. The language is chosen once per process: French.
class TestDesktopStrings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void namesNoMacService_data();
    void namesNoMacService();
    void speaksOfThisDesktop();
    void coversEveryLanguage();
    void keepsTheTableForTheRest();
    void storesExactTexts_data();
    void storesExactTexts();
    void looksUpTheDesktopsTexts();
};

// Qt Test runs this slot ahead of the others, so LANGUAGE is in place when L::lang() first reads
// it. A lookup made earlier would fix another language and break the French texts expected by
// looksUpTheDesktopsTexts().
void TestDesktopStrings::initTestCase()
{
    qputenv("LANGUAGE", "fr_FR");
    QCOMPARE(L::lang(), u"fr"_s);
}

void TestDesktopStrings::namesNoMacService_data()
{
    // What a text of the Mac names that a Linux desktop does not have, in any of the languages.
    QTest::addColumn<QString>("pattern");
    // The patterns are searched anywhere in a text and without regard to case, so a row without
    // word boundaries also matches inside longer words.
    QTest::newRow("the system") << u"macOS"_s;
    QTest::newRow("the file manager") << u"Finder"_s;
    // Besides the setting's name in five languages, this row catches the words for the switch that
    // turns it on.
    QTest::newRow("the access setting")
        << u"Full Disk Access|Accès complet au disque|Acceso total al disco|Acesso Total ao Disco|"
           "Volledige schijftoegang|schakelaar|interrupteur|interruptor|chave do"_s;
    // With no word boundary, "instellingen" is also found inside "Systeeminstellingen".
    QTest::newRow("a settings application")
        << u"Settings|Réglages|Paramètres|Ajustes|Configuración|Configurações|Preferences|instellingen"_s;
    // Only "this Mac" and "your Mac" are refused. A text may still speak of another Mac: "folder
    // of the Mac" in access.step1 passes.
    QTest::newRow("the Mac as this computer")
        << u"\\b(this|your) Mac\\b|\\b(ce|ton) Mac\\b|\\b(este|tu) Mac\\b|\\b(neste|seu) Mac\\b|"
           "\\b(deze|je) Mac\\b"_s;
    // The Dutch verb is split around the application's name, hence the ".*" between "Sluit" and
    // "af".
    QTest::newRow("quitting as a remedy")
        << u"Quit and reopen|Quitte et rouvre|Cierra y vuelve|Feche e abra|Sluit .* af en open"_s;
}

void TestDesktopStrings::namesNoMacService()
{
    QFETCH(QString, pattern);
    const QRegularExpression names(pattern, QRegularExpression::CaseInsensitiveOption);
    // An invalid expression matches nothing, so without this check a mistyped pattern would let
    // its row pass.
    QVERIFY(names.isValid());
    QStringList wrong;
    const l10n::StringTable& shown = l10n::shownStrings();
    for (auto key = shown.cbegin(); key != shown.cend(); ++key) {
        // The password of an encrypted backup is set in the Finder or in iTunes, wherever the backup
        // is read: the hint must name them to tell it from the phone's passcode.
        const bool namesWherePasswordIsSet = key.key() == u"password.hint"_s;
        for (auto text = key->cbegin(); text != key->cend(); ++text) {
            // Just the word "Finder" is taken out of the hint before matching, so the hint still
            // answers to the other patterns. The message below quotes the full text.
            const QString named = namesWherePasswordIsSet ? QString(text.value()).remove(u"Finder"_s) : text.value();
            if (named.contains(names)) {
                wrong.append(key.key() + u' ' + text.key() + u": "_s + text.value());
            }
        }
    }
    // Misfits are gathered first and reported together, one per line with key and language, so one
    // run shows all the texts to correct.
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

// Matching is case-sensitive here, unlike in namesNoMacService(): the application "Messages" is
// refused while the plain word "messages" in an English or French text passes.
void TestDesktopStrings::speaksOfThisDesktop()
{
    // No Messages application runs here, and no Apple Account is signed in: the failures and the
    // empty history speak of the history itself.
    const QRegularExpression application(u"\\b(Messages|Mensajes|Mensagens|Berichten|Apple)\\b"_s);
    QStringList wrong;
    const l10n::StringTable& shown = l10n::shownStrings();
    for (auto key = shown.cbegin(); key != shown.cend(); ++key) {
        // The prefix takes in "error" itself as well as keys such as "error.noaccess". Other keys
        // are left out because some must name the "Library/Messages" folder, as access.step1 does.
        if (!key.key().startsWith(u"error"_s) && key.key() != u"list.empty"_s) {
            continue;
        }
        for (auto text = key->cbegin(); text != key->cend(); ++text) {
            if (text->contains(application)) {
                wrong.append(key.key() + u' ' + text.key() + u": "_s + text.value());
            }
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    // What makes a backup here is named wherever a backup's making or password is told.
    for (const QString& language : l10n::supportedLanguages()) {
        // value() gives an empty string for an absent key or language, so a missing text fails
        // here too.
        QVERIFY(shown.value(u"password.hint"_s).value(language).contains(u"idevicebackup2"_s));
        const QString needs = shown.value(u"access.needs"_s).value(language);
        QVERIFY(needs.contains(u"libimobiledevice-utils"_s) && needs.contains(u"idevicepair pair"_s));
    }
}

void TestDesktopStrings::coversEveryLanguage()
{
    // The two iterators come from separate calls, so they form one range only while
    // supportedLanguages() hands out the same list each time.
    const QSet<QString> languages(l10n::supportedLanguages().cbegin(), l10n::supportedLanguages().cend());
    const l10n::StringTable& desktop = l10n::desktopStrings();
    // The loop below would pass on an empty table without checking anything.
    QVERIFY(!desktop.isEmpty());
    const QRegularExpression dotted(u"^[a-z0-9]+(\\.[a-z0-9]+)*$"_s);
    for (auto key = desktop.cbegin(); key != desktop.cend(); ++key) {
        QVERIFY2(dotted.match(key.key()).hasMatch(), qPrintable(key.key()));
        // Comparing sets catches both a missing translation and a language code that is not
        // supported.
        QCOMPARE(QSet<QString>(key->keyBegin(), key->keyEnd()), languages);
    }
    // A key found in both tables counts once in the union. The merged table must neither lose a
    // key nor bring one of its own.
    QSet<QString> keys(l10n::strings().keyBegin(), l10n::strings().keyEnd());
    keys.unite(QSet<QString>(desktop.keyBegin(), desktop.keyEnd()));
    const l10n::StringTable& shown = l10n::shownStrings();
    QCOMPARE(QSet<QString>(shown.keyBegin(), shown.keyEnd()), keys);
}

// Walks the shared table's keys and compares whole sets of translations, so a merge that mixed
// languages from both sources would fail. Keys that exist in the desktop's table alone are not
// visited here; coversEveryLanguage() sees them through the union.
void TestDesktopStrings::keepsTheTableForTheRest()
{
    const l10n::StringTable& table = l10n::strings();
    for (auto key = table.cbegin(); key != table.cend(); ++key) {
        const bool replaced = l10n::desktopStrings().contains(key.key());
        QCOMPARE(l10n::shownStrings().value(key.key()), replaced ? l10n::desktopStrings().value(key.key()) : *key);
    }
    // The table itself stays as a build for macOS shows it.
    QCOMPARE(table.value(u"done.finder"_s).value(u"fr"_s), u"Afficher dans le Finder"_s);
    // The desktop has its own "privacy", so finding "your Mac" here shows that merging did not
    // write into the shared table.
    QCOMPARE(table.value(u"privacy"_s).value(u"en"_s),
        u"\U0001F512 Nothing leaves your Mac: the file is created here, you choose whether to send it."_s);
}

// The rows spell quotation marks and apostrophes as escapes, since the curly and straight forms
// are easily confused in an editor.
void TestDesktopStrings::storesExactTexts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");

    QTest::newRow("French guillemets and spaced marks")
        << u"access.relaunch"_s << u"fr"_s
        << u"Toujours rien ? Vérifie que \u00AB chat.db \u00BB est dans \u00AB Library/Messages \u00BB de ton "
           u"dossier personnel."_s;
    QTest::newRow("English double quotes")
        << u"access.step1"_s << u"en"_s
        << u"Copy the \u201CLibrary/Messages\u201D folder of the Mac into \u201CLibrary\u201D in your home folder"_s;
    QTest::newRow("Spanish guillemets")
        << u"access.step1"_s << u"es"_s
        << u"Copia la carpeta \u00ABLibrary/Messages\u00BB del Mac en \u00ABLibrary\u00BB de tu carpeta personal"_s;
    QTest::newRow("Portuguese double quotes")
        << u"access.relaunch"_s << u"pt"_s
        << u"Ainda nada? Confira se \u201Cchat.db\u201D está em \u201CLibrary/Messages\u201D na sua pasta pessoal."_s;
    QTest::newRow("Dutch single quotes")
        << u"access.step1"_s << u"nl"_s
        << u"Kopieer de map \u2018Library/Messages\u2019 van de Mac naar \u2018Library\u2019 in je thuismap"_s;
    QTest::newRow("French apostrophe")
        << u"access.step2"_s << u"fr"_s
        << u"Ou branche l\u2019iPhone en USB et sauvegarde-le là avec cette commande :"_s;
    QTest::newRow("privacy") << u"privacy"_s << u"nl"_s
                             << u"\U0001F512 Er verlaat niets je computer: het bestand wordt hier gemaakt, jij kiest "
                                u"of je het verstuurt."_s;
    QTest::newRow("file manager") << u"done.finder"_s << u"en"_s << u"Show in folder"_s;
    QTest::newRow("an empty history") << u"list.empty"_s << u"es"_s << u"No hay conversaciones en este historial."_s;
    QTest::newRow("the contacts button") << u"contacts.allow"_s << u"fr"_s << u"D\u2019où viennent les noms ?"_s;
    // The doubled backslash yields one in the text, which the shell needs to keep "Application
    // Support" a single argument.
    QTest::newRow("backup command, the same in every language")
        << u"access.command"_s << u"pt"_s
        << u"mkdir -p ~/Library/Application\\ Support/MobileSync/Backup && idevicebackup2 backup --full "
           u"~/Library/Application\\ Support/MobileSync/Backup"_s;
}

void TestDesktopStrings::storesExactTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, language);
    QFETCH(QString, text);

    // Reads the desktop's table directly, so the result does not depend on the chosen language or
    // on the merge.
    QCOMPARE(l10n::desktopStrings().value(key).value(language), text);
}

void TestDesktopStrings::looksUpTheDesktopsTexts()
{
    QCOMPARE(L::t(u"done.finder"_s), u"Afficher dans le dossier"_s);
    QCOMPARE(L::t(u"access.open"_s), u"Afficher le dossier personnel"_s);
    QVERIFY(L::t(u"contacts.where"_s).startsWith(u"Les noms viennent de l\u2019application Contacts"_s));
    QCOMPARE(L::t(u"list.count"_s, { u"12"_s }), u"12 messages"_s);
    QCOMPARE(L::t(u"list.title"_s), u"Quelle conversation ?"_s);
    // Two commands are expected, in this order: mkdir creates the backup folder, and "&&" starts
    // the backup only if that succeeded.
    const QStringList command = L::t(u"access.command"_s).split(u" && "_s);
    QCOMPARE(command.size(), 2);
    QVERIFY(command.at(1).startsWith(u"idevicebackup2 backup --full "_s));
}

// Runs with a QCoreApplication, so no display is needed. The .moc file is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestDesktopStrings)
#include "TestDesktopStrings.moc"
