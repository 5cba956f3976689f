/*
 * Checks the medium-length date text that MediumDate gives for a time point in several locales and
 * time zones. A MediumDate takes its locale from ICU's process-wide defaults when it is made, so
 * each test sets those defaults first and then constructs the formatter. The defaults are shared
 * state, which cleanup puts back after each test and data row.
 */
#include "messages/MediumDate.h"

#include <QTest>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "messages/Icu.h"

using namespace Qt::StringLiterals;
using quillo::MediumDate;
using quillo::TimePoint;

namespace {

constexpr TimePoint day = 86'400;

// ICU's default locale and time zone, which a formatter reads when it is made.
void setDefaults(const QString& locale, const QString& zone)
{
    // A failing QVERIFY here returns only from this helper, so the caller goes on, with the time
    // zone not yet changed.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(locale.toUtf8().constData()), status);
    QVERIFY(U_SUCCESS(status));
    // ICU takes ownership of the new zone, so it must not be deleted here.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(quillo::icuText::alias(zone)));
}

}  // namespace

class TestMediumDate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void writesTheLocalesDate_data();
    void writesTheLocalesDate();
    void keepsTheLocaleItWasMadeIn();
};

// Runs after a failed row too, so a foreign locale or zone never reaches the next one.
void TestMediumDate::cleanup()
{
    setDefaults(u"en_US"_s, u"UTC"_s);
}

void TestMediumDate::writesTheLocalesDate_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<TimePoint>("time");
    QTest::addColumn<QString>("expected");

    // Time points count seconds since 2001-01-01 00:00:00 UTC.
    QTest::newRow("American English") << u"en_US"_s << u"UTC"_s << TimePoint(0) << u"Jan 1, 2001"_s;
    QTest::newRow("French") << u"fr_FR"_s << u"UTC"_s << TimePoint(0) << u"1 janv. 2001"_s;
    QTest::newRow("Dutch") << u"nl_NL"_s << u"UTC"_s << TimePoint(0) << u"1 jan 2001"_s;
    QTest::newRow("Spanish") << u"es_ES"_s << u"UTC"_s << TimePoint(0) << u"1 ene 2001"_s;
    QTest::newRow("Brazilian Portuguese") << u"pt_BR"_s << u"UTC"_s << TimePoint(0) << u"1 de jan. de 2001"_s;
    // Day 59 is March 1, so day 66 is March 8; the extra hour stays within it.
    QTest::newRow("a later day") << u"en_US"_s << u"UTC"_s << TimePoint(66 * day + 3600) << u"Mar 8, 2001"_s;
    // The year 2000 was a leap year, so 366 days back is exactly its first day.
    QTest::newRow("before the epoch") << u"en_US"_s << u"UTC"_s << TimePoint(-366 * day) << u"Jan 1, 2000"_s;
    // A negative fraction must fall into the day before, not be cut to zero.
    QTest::newRow("a millisecond before midnight") << u"en_US"_s << u"UTC"_s << TimePoint(-0.001) << u"Dec 31, 2000"_s;
    QTest::newRow("west of Greenwich, still the day before")
        << u"en_US"_s << u"America/New_York"_s << TimePoint(0) << u"Dec 31, 2000"_s;
    // 23:00 UTC on January 1 is 08:00 on January 2 in Tokyo.
    QTest::newRow("east of Greenwich, already the next day")
        << u"fr_FR"_s << u"Asia/Tokyo"_s << TimePoint(day - 3600) << u"2 janv. 2001"_s;
}

void TestMediumDate::writesTheLocalesDate()
{
    QFETCH(QString, locale);
    QFETCH(QString, zone);
    QFETCH(TimePoint, time);
    QFETCH(QString, expected);

    setDefaults(locale, zone);
    QCOMPARE(MediumDate()(time), expected);
}

// The first formatter is used only after the default has changed to Dutch, and must still write
// French.
void TestMediumDate::keepsTheLocaleItWasMadeIn()
{
    setDefaults(u"fr_FR"_s, u"UTC"_s);
    const MediumDate french;
    setDefaults(u"nl_NL"_s, u"UTC"_s);
    QCOMPARE(french(0), u"1 janv. 2001"_s);
    QCOMPARE(MediumDate()(0), u"1 jan 2001"_s);
}

QTEST_GUILESS_MAIN(TestMediumDate)
#include "TestMediumDate.moc"
