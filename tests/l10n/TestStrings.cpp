/*
 * Checks the shared table of texts, its typography together with that of the desktop's table, and
 * the lookup built on them. Rules that hold for each text are written as predicates and run over
 * both tables by misfits(), while exact texts are compared row by row with the shared table. The
 * lookup tests expect Spanish, so initTestCase() must set the environment before anything calls
 * L::lang(), L::t() or L::site().
 */
#include "l10n/L10n.h"

#include <algorithm>

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrl>

#include "l10n/Language.h"
#include "l10n/Strings.h"

using namespace Qt::StringLiterals;
namespace L = quillo::L;
namespace l10n = quillo::l10n;

// The language is chosen once per process, so this program fixes the environment before the first
// read: nothing in LANGUAGE before "es_ES" is supported, and LC_ALL comes after all of LANGUAGE.
class TestStrings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void hasEveryKeyInEveryLanguage();
    void usesPlaceholdersOnlyForCountsTheSpanAndNames();
    void usesOnlyTypographicMarks();
    void punctuatesInEachLanguagesStyle_data();
    void punctuatesInEachLanguagesStyle();
    void beginsPrivacyWithThePadlock();
    void namesTheUploadHost();
    void storesExactTexts_data();
    void storesExactTexts();
    void looksUpInTheChosenLanguage();
    void substitutesArguments_data();
    void substitutesArguments();

private:
    // The texts of the table and of this build's desktop, as "key language: text", for which
    // `fits(key, language, text)` fails.
    template <typename Fits> static QStringList misfits(Fits fits);
};

// Collects the texts for which the predicate is false instead of stopping at the first. A key
// present in both tables is tested once for each, so a replaced text is checked as well as its
// replacement. An empty result means that all texts fit.
template <typename Fits> QStringList TestStrings::misfits(Fits fits)
{
    QStringList found;
    for (const l10n::StringTable* table : { &l10n::strings(), &l10n::desktopStrings() }) {
        for (auto key = table->cbegin(); key != table->cend(); ++key) {
            for (auto text = key->cbegin(); text != key->cend(); ++text) {
                if (!fits(key.key(), text.key(), text.value())) {
                    found.append(key.key() + u' ' + text.key() + u": "_s + text.value());
                }
            }
        }
    }
    return found;
}

void TestStrings::initTestCase()
{
    // The search passes "de_DE" and "zh_CN" as unsupported and "ES-es" because its code is in
    // upper case, then stops at "es_ES". If LC_ALL were read first, the answer would be "fr".
    qputenv("LANGUAGE", "de_DE:ES-es:zh_CN:es_ES");
    qputenv("LC_ALL", "fr_FR.UTF-8");
    QCOMPARE(L::lang(), u"es"_s);
}

void TestStrings::hasEveryKeyInEveryLanguage()
{
    // This list must equal the table's keys exactly, so adding, renaming or removing a text means
    // changing it here too.
    const QStringList keys { u"access.title"_s, u"access.body"_s, u"access.step1"_s, u"access.step2"_s,
        u"access.step3"_s, u"access.open"_s, u"access.retry"_s, u"access.relaunch"_s, u"contacts.ask"_s,
        u"contacts.allow"_s, u"list.title"_s, u"list.sub"_s, u"list.search"_s, u"list.count"_s, u"list.empty"_s,
        u"list.group"_s, u"save"_s, u"saving"_s, u"done.title"_s, u"done.saved"_s, u"done.body"_s, u"done.incomplete"_s,
        u"done.import"_s, u"done.finder"_s, u"done.another"_s, u"privacy"_s, u"error"_s, u"me"_s,
        // why a history could not be opened
        u"error.noaccess"_s, u"error.notabackup"_s, u"error.unfinished"_s, u"error.nomessages"_s,
        u"error.needspassword"_s, u"error.wrongpassword"_s, u"error.damaged"_s, u"error.openfailed"_s,
        u"error.noroom"_s,
        // the open history, and the choice of another
        u"list.live"_s, u"list.backup"_s, u"list.other"_s, u"access.choose"_s, u"access.backups"_s, u"access.live"_s,
        u"access.encrypted"_s, u"access.back"_s,
        // the password of an encrypted backup
        u"password.title"_s, u"password.label"_s, u"password.hint"_s, u"password.open"_s, u"password.back"_s,
        // the period of a conversation
        u"period.span"_s, u"period.choice"_s, u"period.all"_s, u"period.months"_s, u"period.thisyear"_s,
        u"period.lastyear"_s, u"period.dates"_s, u"period.from"_s, u"period.to"_s,
        // where and why a save or a load failed, and where a file went without a Downloads folder
        u"error.readonly"_s, u"error.full"_s, u"error.missing"_s, u"error.denied"_s, u"error.notwritten"_s,
        u"error.saveagain"_s, u"error.history"_s, u"done.home"_s,
        // how a backup found is opened, and which history is open
        u"access.pick"_s, u"access.current"_s };
    const QSet<QString> languages(l10n::supportedLanguages().cbegin(), l10n::supportedLanguages().cend());

    const l10n::StringTable& table = l10n::strings();
    // As sets, the two sides fail on a key missing from the table and on one that the list does
    // not know.
    QCOMPARE(QSet<QString>(table.keyBegin(), table.keyEnd()), QSet<QString>(keys.cbegin(), keys.cend()));
    for (auto key = table.cbegin(); key != table.cend(); ++key) {
        QCOMPARE(QSet<QString>(key->keyBegin(), key->keyEnd()), languages);
    }
    // A text fits when it is not empty and has no white space at either end. Unlike the key
    // comparison above, this also covers the desktop's table.
    const QStringList blank = misfits(
        [](const QString&, const QString&, const QString& text) { return !text.isEmpty() && text == text.trimmed(); });
    QVERIFY2(blank.isEmpty(), qPrintable(blank.join(u'\n')));
}

void TestStrings::usesPlaceholdersOnlyForCountsTheSpanAndNames()
{
    // A count opens its text; the span holds its two dates; a folder's or a file's name stands
    // inside the language's quotation marks; no other text holds a "%".
    const QStringList names { u"error.readonly"_s, u"error.full"_s, u"error.missing"_s, u"error.denied"_s,
        u"error.notwritten"_s, u"error.history"_s, u"done.home"_s };
    // One alternative for each quotation style; the French one includes the spaces inside the
    // guillemets.
    const QRegularExpression quotedName(u"(« %@ »|«%@»|“%@”|‘%@’)"_s);
    const QStringList wrong = misfits([&](const QString& key, const QString&, const QString& text) {
        const bool counts = key == u"list.count"_s || key == u"done.body"_s;
        if (key == u"period.span"_s) {
            // "Du %@ au %@" fits: two percent signs, both part of a placeholder, and words before
            // the first date.
            return text.count(u'%') == 2 && text.count(u"%@"_s) == 2 && !text.startsWith(u"%@"_s);
        }
        const bool named = names.contains(key);
        // Each condition works both ways. "%@ mensagens" has one sign, opens with it and is
        // unquoted, as a count must be; a quoted placeholder under a key not in the list of names
        // fails, and so does a named key without one. Other texts must have no percent sign at
        // all.
        return text.count(u'%') == (counts || named ? 1 : 0) && text.startsWith(u"%@"_s) == counts
            && text.contains(quotedName) == named;
    });
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

void TestStrings::usesOnlyTypographicMarks()
{
    // Straight quotes, three dots for an ellipsis and any space but U+0020 (no-break spaces in
    // particular) are typing mistakes; so are invisible joiners.
    const QStringList wrong = misfits([](const QString&, const QString&, const QString& text) {
        // isSpace() is also true for no-break spaces, tabs and line breaks, so all of these are
        // refused, even before a French colon.
        const auto oddSpace = [](QChar c) { return c.isSpace() && c != u' '; };
        // The word joiner, the byte order mark and the zero-width space are not spaces to
        // isSpace(), so they are looked for one by one.
        return !text.contains(u'\'') && !text.contains(u'"') && !text.contains(u"..."_s)
            && std::none_of(text.cbegin(), text.cend(), oddSpace) && !text.contains(u'\u2060')
            && !text.contains(u'\uFEFF') && !text.contains(u'\u200B');
    });
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

void TestStrings::punctuatesInEachLanguagesStyle_data()
{
    // What a quotation looks like in each language, the marks it must not use, and whether ":", "?"
    // and "!" take a space before them.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("quotation");
    QTest::addColumn<QString>("foreign");
    QTest::addColumn<bool>("spacedMarks");

    // The quotation pattern wants at least two characters inside the marks, with no space at
    // either end of the content. Since the French form has its own space, exactly one space must
    // stand on each side. The closing single mark is not listed as foreign because it is also the
    // apostrophe, as in "l’iPhone".
    QTest::newRow("French guillemets with spaces")
        << u"fr"_s << u"« [^ «»][^«»]*[^ «»] »"_s << u"“”‘\u201A\u201E"_s << true;
    QTest::newRow("Spanish guillemets without")
        << u"es"_s << u"«[^ «»][^«»]*[^ «»]»"_s << u"“”‘\u201A\u201E"_s << false;
    QTest::newRow("English double quotes") << u"en"_s << u"“[^ “”][^“”]*[^ “”]”"_s << u"«»‘\u201A\u201E"_s << false;
    QTest::newRow("Portuguese double quotes") << u"pt"_s << u"“[^ “”][^“”]*[^ “”]”"_s << u"«»‘\u201A\u201E"_s << false;
    // Here the closing mark and the apostrophe are the same character, so a match ends at the
    // first one after the opening mark that the pattern allows.
    QTest::newRow("Dutch single quotes") << u"nl"_s << u"‘[^ ‘’][^‘’]*[^ ‘’]’"_s << u"«»“”\u201A\u201E"_s << false;
}

void TestStrings::punctuatesInEachLanguagesStyle()
{
    QFETCH(QString, language);
    QFETCH(QString, quotation);
    QFETCH(QString, foreign);
    QFETCH(bool, spacedMarks);

    const QRegularExpression quoted(quotation);
    const QRegularExpression opening(u"[«“‘]"_s);
    // Used for French: "bloqué?" is caught, "bloqué ?" is not. The other languages use the reverse
    // pattern below, which catches the space.
    const QRegularExpression unspacedMark(u"[^ ][:?!]"_s);
    const QRegularExpression spacedMark(u" [:?!]"_s);
    qsizetype quotations = 0;
    QStringList wrong;
    // Both tables are joined as lists of translations. The keys are dropped, so a failure reports
    // the text alone.
    const QList<QHash<QString, QString>> tables = l10n::strings().values() + l10n::desktopStrings().values();
    for (const auto& texts : tables) {
        const QString text = texts.value(language);
        const qsizetype found = text.count(quoted);
        quotations += found;
        const bool foreignMark
            = std::any_of(foreign.cbegin(), foreign.cend(), [&](QChar c) { return text.contains(c); });
        // Each opening mark of any style must begin a well-formed quotation. With one mark and no
        // match, as when the closing mark is missing, the counts 0 and 1 differ and the text is
        // reported.
        if (foreignMark || found != text.count(opening) || text.contains(spacedMarks ? unspacedMark : spacedMark)) {
            wrong.append(text);
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    // If a language had no quotation at all, the counts above would agree at zero and its pattern
    // would go untested.
    QVERIFY(quotations > 0);
}

void TestStrings::beginsPrivacyWithThePadlock()
{
    for (const QString& language : l10n::supportedLanguages()) {
        const QString text = l10n::strings().value(u"privacy"_s).value(language);
        QVERIFY2(text.startsWith(u"\U0001F512 "_s), qPrintable(language));
        // The padlock lies outside the BMP and takes two UTF-16 units, at 0 and 1. The space is at
        // 2, so the sentence starts at 3.
        QVERIFY2(text.at(3).isLetter(), qPrintable(language));
    }
}

void TestStrings::namesTheUploadHost()
{
    const QString host = l10n::uploadHost();
    for (const QString& language : l10n::supportedLanguages()) {
        const QString body = l10n::strings().value(u"done.body"_s).value(language);
        // The text spells the host out rather than taking it as an argument, so this comparison
        // keeps all translations in step with uploadHost().
        QVERIFY2(body.endsWith(u' ' + host + u'.'), qPrintable(language + u": "_s + body));
    }

    // The address ends in "lang=es" because of the language fixed in initTestCase().
    QCOMPARE(L::site(), u"https://"_s + host + u"/rapport/nouveau?app=imessage&methode=mac&lang=es"_s);
    // Strict mode rejects a malformed address, where the default tolerant mode would try to repair
    // it.
    const QUrl url(L::site(), QUrl::StrictMode);
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), u"https"_s);
    // QUrl turns the host to lower case, so the expected one is lowered before comparing.
    QCOMPARE(url.host(), host.toLower());
    QCOMPARE(url.path(), u"/rapport/nouveau"_s);
}

void TestStrings::storesExactTexts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");

    QTest::newRow("French guillemets, apostrophe and colon")
        << u"access.body"_s << u"fr"_s
        << u"macOS protège tes messages. Active Quillo Export dans \u00AB Accès complet au disque \u00BB : elle "
           u"lit tes conversations sur ce Mac, rien n\u2019est envoyé."_s;
    QTest::newRow("English double quotes")
        << u"access.body"_s << u"en"_s
        << u"macOS protects your messages. Turn on Quillo Export in \u201CFull Disk Access\u201D: it reads your "
           u"conversations on this Mac, nothing is sent."_s;
    QTest::newRow("Spanish guillemets") << u"access.step1"_s << u"es"_s << u"Haz clic en \u00ABAbrir Ajustes\u00BB"_s;
    QTest::newRow("Portuguese double quotes")
        << u"access.step1"_s << u"pt"_s << u"Clique em \u201CAbrir Ajustes\u201D"_s;
    QTest::newRow("Dutch single quotes") << u"access.step1"_s << u"nl"_s
                                         << u"Klik op \u2018Open Systeeminstellingen\u2019"_s;
    // The space before the question mark is an ordinary one, as usesOnlyTypographicMarks()
    // demands.
    QTest::newRow("French question mark")
        << u"access.relaunch"_s << u"fr"_s << u"Toujours bloqué ? Quitte et rouvre Quillo Export."_s;
    QTest::newRow("French exclamation mark") << u"done.saved"_s << u"fr"_s << u"Enregistrée !"_s;
    QTest::newRow("English apostrophe") << u"access.retry"_s << u"en"_s << u"I\u2019ve allowed it, try again"_s;
    QTest::newRow("ellipsis") << u"saving"_s << u"nl"_s << u"Bezig met exporteren\u2026"_s;
    QTest::newRow("count") << u"list.count"_s << u"pt"_s << u"%@ mensagens"_s;
    // Placeholders carry no numbers, so a translation has to keep the arguments in the order in
    // which the caller passes them.
    QTest::newRow("two arguments") << u"period.span"_s << u"fr"_s << u"Du %@ au %@"_s;
    QTest::newRow("privacy") << u"privacy"_s << u"es"_s
                             << u"\U0001F512 Nada sale de tu Mac: el archivo se crea aquí y tú decides si lo envías."_s;
    QTest::newRow("own messages") << u"me"_s << u"nl"_s << u"Ik"_s;
    QTest::newRow("French folder in guillemets")
        << u"error.readonly"_s << u"fr"_s
        << u"Le dossier \u00AB %@ \u00BB est en lecture seule : la conversation n\u2019a pas pu y être enregistrée."_s;
    QTest::newRow("Dutch folder in single quotes")
        << u"done.home"_s << u"nl"_s
        << u"Er is geen map Downloads gevonden: het bestand staat in je thuismap, \u2018%@\u2019."_s;
    QTest::newRow("French colon in a reason")
        << u"error.damaged"_s << u"fr"_s << u"Cette sauvegarde est endommagée : ses messages sont illisibles."_s;
    QTest::newRow("English apostrophe in a reason")
        << u"error.notabackup"_s << u"en"_s
        << u"This folder isn\u2019t an iPhone backup Quillo Export can read (iOS 10 or later)."_s;
}

void TestStrings::storesExactTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, language);
    QFETCH(QString, text);

    // Asks the shared table and not the lookup, so texts that a desktop replaces are still
    // checked, in any language. An absent key or language gives an empty string and fails.
    QCOMPARE(l10n::strings().value(key).value(language), text);
}

void TestStrings::looksUpInTheChosenLanguage()
{
    // Without arguments the stored text comes back with its placeholder intact.
    QCOMPARE(L::t(u"list.count"_s), u"%@ mensajes"_s);
    QCOMPARE(L::t(u"list.count"_s, { u"12"_s }), u"12 mensajes"_s);
    QCOMPARE(L::t(u"period.span"_s, { u"3 mar 2019"_s, u"5 ene 2025"_s }), u"Del 3 mar 2019 al 5 ene 2025"_s);
    // Arguments are put in as given: the caller has already written the number with its separator.
    QCOMPARE(L::t(u"done.body"_s, { u"1.234"_s }),
        u"1.234 mensajes. Ahora sube este archivo a "_s + l10n::uploadHost() + u'.');
    QCOMPARE(L::t(u"list.title"_s), u"\u00BFQué conversación?"_s);
    // An unknown key is returned as its own text, which substitutesArguments() depends on.
    QCOMPARE(L::t(u"no.such.key"_s), u"no.such.key"_s);
    // Covers the whole merged table, so each key must give the Spanish text of the desktop where
    // there is one and of the shared table otherwise.
    for (auto texts = l10n::shownStrings().cbegin(); texts != l10n::shownStrings().cend(); ++texts) {
        QCOMPARE(L::t(texts.key()), texts->value(u"es"_s));
    }
}

void TestStrings::substitutesArguments_data()
{
    // Keys missing from the table are their own text, which lets any format be tried.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("text");

    // With an empty list nothing is processed, so "%%" stays double; with an argument the same
    // format gives "100% of a", as a later row shows.
    QTest::newRow("no arguments leave the text alone") << u"100%% of %@"_s << QStringList {} << u"100%% of %@"_s;
    QTest::newRow("placeholders filled in order") << u"%@ and %@"_s << QStringList { u"a"_s, u"b"_s } << u"a and b"_s;
    // The inserted "%@" is not read as a placeholder, so "b" goes to the second one of the format.
    // Repeated replacement over the whole text would give "b and %@".
    QTest::newRow("argument not expanded again") << u"%@ and %@"_s << QStringList { u"%@"_s, u"b"_s } << u"%@ and b"_s;
    QTest::newRow("missing argument leaves the placeholder")
        << u"%@ and %@"_s << QStringList { u"a"_s } << u"a and %@"_s;
    QTest::newRow("extra arguments ignored") << u"%@!"_s << QStringList { u"a"_s, u"b"_s } << u"a!"_s;
    QTest::newRow("double percent is one") << u"100%% of %@"_s << QStringList { u"a"_s } << u"100% of a"_s;
    // Reading goes from left to right: "%%" becomes "%", the "@" after it is plain text, and the
    // next "%@" takes the argument.
    QTest::newRow("escaped percent before at") << u"%%@ %@"_s << QStringList { u"a"_s } << u"%@ a"_s;
    // A percent sign followed by a space, or by the end of the text, stands for itself.
    QTest::newRow("lone percent kept") << u"5% %@ %"_s << QStringList { u"a"_s } << u"5% a %"_s;
    QTest::newRow("argument outside the BMP") << u"[%@]"_s << QStringList { u"\U0001F600"_s } << u"[\U0001F600]"_s;
}

void TestStrings::substitutesArguments()
{
    QFETCH(QString, format);
    QFETCH(QStringList, args);
    QFETCH(QString, text);

    // The format is passed as a key, so no row may use one that the table holds, or its
    // translation would be formatted instead.
    QCOMPARE(L::t(format, args), text);
}

QTEST_GUILESS_MAIN(TestStrings)
#include "TestStrings.moc"
