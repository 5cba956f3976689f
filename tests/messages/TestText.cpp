/*
 * Tests the text helpers with strings for which one UTF-16 unit, one code point and one visible
 * character are not the same thing. They cover ordering, canonical equality, lower-casing, cutting
 * to a number of characters and trimming, partly through tables of rows.
 */
#include "messages/Text.h"

#include <QTest>

using namespace Qt::StringLiterals;
namespace text = quillo::text;

class TestText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ordersByCodePoints_data();
    void ordersByCodePoints();
    void comparesCanonically();
    void lowerCasesFully_data();
    void lowerCasesFully();
    void cutsWholeCharacters_data();
    void cutsWholeCharacters();
    void trimsOnlyTheEnds();
};

void TestText::ordersByCodePoints_data()
{
    QTest::addColumn<QString>("less");
    QTest::addColumn<QString>("greater");

    QTest::newRow("upper case before lower case") << u"Zoe"_s << u"ann"_s;
    QTest::newRow("prefix first") << u"Ann"_s << u"Anna"_s;
    // U+FF5E is one UTF-16 unit above the surrogates that encode U+1F600, yet a smaller code point.
    QTest::newRow("above U+FFFF after U+FF5E") << u"\uFF5E"_s << u"😀"_s;
    // Composed, the second string is U+00E9 and follows f; compared as written, its leading e
    // would come before f.
    QTest::newRow("composed forms compared") << u"f"_s << u"e\u0301"_s;
}

void TestText::ordersByCodePoints()
{
    QFETCH(QString, less);
    QFETCH(QString, greater);

    QVERIFY(text::codePointLess(less, greater));
    QVERIFY(!text::codePointLess(greater, less));
    // Sorting needs a strict order, in which nothing is less than itself.
    QVERIFY(!text::codePointLess(less, less));
}

void TestText::comparesCanonically()
{
    QVERIFY(text::canonicallyEqual(u"Caf\u00E9"_s, u"Cafe\u0301"_s));
    QCOMPARE(text::nfc(u"Cafe\u0301"_s), u"Caf\u00E9"_s);
    QVERIFY(!text::canonicallyEqual(u"Cafe"_s, u"Caf\u00E9"_s));
    // Canonically equal spellings are not ordered either way, so sorting agrees with
    // canonicallyEqual.
    QVERIFY(!text::codePointLess(u"Caf\u00E9"_s, u"Cafe\u0301"_s));
    QVERIFY(!text::codePointLess(u"Cafe\u0301"_s, u"Caf\u00E9"_s));
}

void TestText::lowerCasesFully_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("lowered");

    QTest::newRow("ASCII") << u"ANN@Example.COM"_s << u"ann@example.com"_s;
    QTest::newRow("dotted capital I becomes two code points") << u"\u0130"_s << u"i\u0307"_s;
    QTest::newRow("outside the BMP") << u"\U00010400"_s << u"\U00010428"_s;
    // The last Σ becomes ς and not σ because it ends the word, so letters cannot be lowered one by
    // one.
    QTest::newRow("final sigma") << u"ΟΔΟΣ"_s << u"οδος"_s;
}

void TestText::lowerCasesFully()
{
    QFETCH(QString, input);
    QFETCH(QString, lowered);

    QCOMPARE(text::lower(input), lowered);
}

void TestText::cutsWholeCharacters_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("kept");

    QTest::newRow("short text stays whole") << u"Ann"_s << 60 << u"Ann"_s;
    QTest::newRow("plain cut") << u"abcdef"_s << 3 << u"abc"_s;
    QTest::newRow("combining mark stays with its letter") << u"abe\u0301f"_s << 3 << u"abe\u0301"_s;
    // Three emoji of two UTF-16 units each and two joiners make eight units that count as one
    // character; with the `a`, nine units are kept for a count of 2.
    QTest::newRow("family emoji is one character") << u"a👨‍👩‍👧b"_s << 2 << u"a👨‍👩‍👧"_s;
    QTest::newRow("flag is one character") << u"🇫🇷🇳🇱"_s << 1 << u"🇫🇷"_s;
    QTest::newRow("CR LF is one character") << u"a\r\nb"_s << 2 << u"a\r\n"_s;
    QTest::newRow("Hangul syllable from jamo") << u"\u1100\u1161x"_s << 1 << u"\u1100\u1161"_s;
}

void TestText::cutsWholeCharacters()
{
    QFETCH(QString, input);
    QFETCH(int, count);
    QFETCH(QString, kept);

    QCOMPARE(text::leftCharacters(input, count), kept);
}

void TestText::trimsOnlyTheEnds()
{
    const auto isSpace = [](char32_t c) { return text::isSpaceSeparator(c); };
    QCOMPARE(text::trimmed(u"\u00A0 a b\u3000"_s, isSpace), u"a b"_s);
    // A line feed is a control character, not a space separator, so it stops the trimming and
    // shields the space behind it.
    QCOMPARE(text::trimmed(u"\n a"_s, isSpace), u"\n a"_s);
    QCOMPARE(text::trimmed(u"   "_s, isSpace), QString());
    // The emoji is a surrogate pair, and the predicate takes whole code points.
    QCOMPARE(text::trimmed(u" 😀 "_s, isSpace), u"😀"_s);
}

QTEST_GUILESS_MAIN(TestText)
#include "TestText.moc"
