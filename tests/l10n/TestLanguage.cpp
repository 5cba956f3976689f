/*
 * Checks the two steps that lead to a language: preferredLanguages() turns the locale variables
 * into an ordered list, and chooseLanguage() picks from such a list the first entry whose language
 * is supported, or "en". Each step is tested alone from a table of rows. Neither test goes through
 * the once-per-process choice, so the environment can change from row to row.
 */
#include "l10n/Language.h"

#include <QTest>

using namespace Qt::StringLiterals;
namespace l10n = quillo::l10n;

class TestLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choosesFirstSupported_data();
    void choosesFirstSupported();
    void readsTheEnvironment_data();
    void readsTheEnvironment();
};

void TestLanguage::choosesFirstSupported_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("chosen");

    QTest::newRow("POSIX locale name") << QStringList { u"fr_FR.UTF-8"_s } << u"fr"_s;
    QTest::newRow("region after a hyphen") << QStringList { u"pt-BR"_s } << u"pt"_s;
    QTest::newRow("numeric region") << QStringList { u"es-419"_s } << u"es"_s;
    QTest::newRow("English variant") << QStringList { u"en_GB"_s } << u"en"_s;
    QTest::newRow("bare code") << QStringList { u"nl"_s } << u"nl"_s;
    // An unsupported entry is passed over rather than ending the search: "de" has no texts, so
    // "nl_NL" decides.
    QTest::newRow("unsupported first, Dutch second") << QStringList { u"de_DE"_s, u"nl_NL"_s } << u"nl"_s;
    QTest::newRow("first supported wins") << QStringList { u"es_ES"_s, u"fr_FR"_s } << u"es"_s;
    // The code is compared as written, so "FR" is not "fr" and the list runs out, leaving English.
    QTest::newRow("upper case does not match") << QStringList { u"FR-fr"_s } << u"en"_s;
    QTest::newRow("upper case skipped for a later match") << QStringList { u"FR-fr"_s, u"pt_PT"_s } << u"pt"_s;
    QTest::newRow("unsupported only") << QStringList { u"zh-Hans-CN"_s } << u"en"_s;
    QTest::newRow("empty list") << QStringList {} << u"en"_s;
    QTest::newRow("empty entry") << QStringList { QString() } << u"en"_s;
    // An entry shorter than two characters cannot hold a code and is skipped.
    QTest::newRow("one character") << QStringList { u"f"_s, u"nl"_s } << u"nl"_s;
    QTest::newRow("C locale") << QStringList { u"C"_s } << u"en"_s;
    // "r" with a combining acute accent is one character, so the first two are not "fr".
    QTest::newRow("combining mark on the second letter") << QStringList { u"fr\u0301_FR"_s } << u"en"_s;
    // The first two characters decide, whatever follows: "nl" is found although an accented "x"
    // comes next without a separator.
    QTest::newRow("combining mark after the code") << QStringList { u"nlx\u0301"_s } << u"nl"_s;
}

void TestLanguage::choosesFirstSupported()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, chosen);

    QCOMPARE(l10n::chooseLanguage(preferred), chosen);
}

void TestLanguage::readsTheEnvironment_data()
{
    // Each row starts from LANGUAGE, LC_ALL, LC_MESSAGES and LANG all unset, then sets the given ones.
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QStringList>("preferred");

    QTest::newRow("nothing set") << QStringList {} << QStringList {};
    QTest::newRow("LANG alone") << QStringList { u"LANG=pt_BR.UTF-8"_s } << QStringList { u"pt_BR.UTF-8"_s };
    QTest::newRow("LANGUAGE entries before the locale") << QStringList { u"LANGUAGE=de_DE:nl_NL"_s,
        u"LANG=fr_FR.UTF-8"_s } << QStringList { u"de_DE"_s, u"nl_NL"_s, u"fr_FR.UTF-8"_s };
    // Split at the colons, ":es::" gives an empty entry, "es" and two more empty ones; just "es"
    // is kept.
    QTest::newRow("empty LANGUAGE entries skipped") << QStringList { u"LANGUAGE=:es::"_s } << QStringList { u"es"_s };
    QTest::newRow("LC_ALL before LC_MESSAGES and LANG")
        << QStringList { u"LC_ALL=nl_NL"_s, u"LC_MESSAGES=es_ES"_s, u"LANG=fr_FR"_s } << QStringList { u"nl_NL"_s };
    QTest::newRow("LC_MESSAGES before LANG")
        << QStringList { u"LC_MESSAGES=es_ES"_s, u"LANG=fr_FR"_s } << QStringList { u"es_ES"_s };
    QTest::newRow("empty variables skipped") << QStringList { u"LANGUAGE="_s, u"LC_ALL="_s, u"LC_MESSAGES="_s,
        u"LANG=fr_FR"_s } << QStringList { u"fr_FR"_s };
    // LC_ALL still outranks LANG when it says "C": "fr_FR" is not consulted, and "es" comes from
    // LANGUAGE alone.
    QTest::newRow("C locale contributes nothing")
        << QStringList { u"LANGUAGE=es"_s, u"LC_ALL=C"_s, u"LANG=fr_FR"_s } << QStringList { u"es"_s };
    QTest::newRow("POSIX locale contributes nothing")
        << QStringList { u"LC_MESSAGES=POSIX"_s, u"LANG=fr_FR"_s } << QStringList {};
}

void TestLanguage::readsTheEnvironment()
{
    QFETCH(QStringList, variables);
    QFETCH(QStringList, preferred);

    // Clears what the machine or the previous row left, otherwise a variable not named by the row
    // could change the list.
    for (const char* name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" }) {
        qunsetenv(name);
    }
    for (const QString& variable : variables) {
        // Each entry must hold a "=": name and value are cut at the first one. "LANGUAGE=" has it
        // at 8, so sliced(9) is empty and the variable is set but blank, which differs from being
        // unset.
        const qsizetype equals = variable.indexOf(u'=');
        qputenv(variable.first(equals).toLatin1().constData(), variable.sliced(equals + 1).toUtf8());
    }

    QCOMPARE(l10n::preferredLanguages(), preferred);
}

QTEST_GUILESS_MAIN(TestLanguage)
#include "TestLanguage.moc"
