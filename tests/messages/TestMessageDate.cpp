/*
 * Checks how raw stored dates become seconds since the start of 2001, and how those seconds are
 * written as day, month, year and time. Raw values go through messageDate, and TranscriptClock
 * then writes the result in the zone named by TZ. That variable is shared by the whole process, so
 * init sets it to UTC before each test or row and cleanup removes it.
 */
#include "messages/Messages.h"
#include "messages/TranscriptClock.h"

#include <QRegularExpression>
#include <QTest>

#include <cstdlib>
#include <ctime>
#include <limits>

using namespace Qt::StringLiterals;
using quillo::messageDate;
using quillo::TimePoint;
using quillo::TranscriptClock;

namespace {

// Makes a new clock on every call, after the test has set TZ, so no clock is carried from one zone
// to another.
QString timeText(TimePoint time)
{
    QByteArray out;
    TranscriptClock().write(out, time);
    return QString::fromLatin1(out);
}

}  // namespace

class TestMessageDate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void convertsRawDates_data();
    void convertsRawDates();
    void writesAnyRawDate();
    void formatsInTheLocalZone_data();
    void formatsInTheLocalZone();
};

void TestMessageDate::init()
{
    qputenv("TZ", "UTC");
}

void TestMessageDate::cleanup()
{
    qunsetenv("TZ");
    // The C library keeps the zone it last read, so it has to be told to read the environment
    // again.
    tzset();
}

void TestMessageDate::convertsRawDates_data()
{
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<TimePoint>("seconds");
    QTest::addColumn<QString>("written");

    QTest::newRow("seconds") << qint64(700000000) << 700000000.0 << u"08/03/2023, 20:26:40"_s;
    QTest::newRow("nanoseconds") << qint64(700000000000000000) << 700000000.0 << u"08/03/2023, 20:26:40"_s;
    // This row and the next fix the boundary: 10^12 itself still counts as seconds, and the result
    // is a year with five digits.
    QTest::newRow("10^12 is still seconds") << qint64(1000000000000) << 1e12 << u"27/09/33689, 01:46:40"_s;
    QTest::newRow("one more is nanoseconds") << qint64(1000000000001) << 1000.000000001 << u"01/01/2001, 00:16:40"_s;
    QTest::newRow("zero is the reference date") << qint64(0) << 0.0 << u"01/01/2001, 00:00:00"_s;
    QTest::newRow("negative is before it") << qint64(-1) << -1.0 << u"31/12/2000, 23:59:59"_s;
    QTest::newRow("fractions are dropped") << qint64(700000000500000000) << 700000000.5 << u"08/03/2023, 20:26:40"_s;
    QTest::newRow("leap day") << qint64(730857600) << 730857600.0 << u"29/02/2024, 00:00:00"_s;
    // The largest raw value is far above 10^12, so it is read as nanoseconds and lands in 2293.
    QTest::newRow("far future") << std::numeric_limits<qint64>::max() << 9223372036.854775807
                                << u"11/04/2293, 23:47:16"_s;
}

void TestMessageDate::convertsRawDates()
{
    QFETCH(qint64, raw);
    QFETCH(TimePoint, seconds);
    QFETCH(QString, written);

    QCOMPARE(messageDate(raw), seconds);
    QCOMPARE(timeText(messageDate(raw)), written);
}

// Only the shape is checked for these far negative values. The pattern is anchored at both ends
// and allows years of four or more digits, but no minus sign.
void TestMessageDate::writesAnyRawDate()
{
    const QRegularExpression shape(u"^\\d{2}/\\d{2}/\\d{4,}, \\d{2}:\\d{2}:\\d{2}$"_s);
    for (const qint64 raw :
        { std::numeric_limits<qint64>::min(), qint64(-1'000'000'000'000), qint64(-62'135'596'801) }) {
        const QString written = timeText(messageDate(raw));
        QVERIFY2(shape.match(written).hasMatch(), qPrintable(written));
    }
}

void TestMessageDate::formatsInTheLocalZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<QString>("written");

    // 600000000 is 10:40:00 UTC, and Paris adds one hour in winter; the summer row adds two.
    QTest::newRow("Paris in winter") << "Europe/Paris"_ba << qint64(600000000) << u"06/01/2020, 11:40:00"_s;
    QTest::newRow("Paris in summer") << "Europe/Paris"_ba << qint64(710000000) << u"02/07/2023, 16:13:20"_s;
    QTest::newRow("New York before midnight")
        << "America/New_York"_ba << qint64(700000000) << u"08/03/2023, 15:26:40"_s;
    // 20:26:40 UTC plus 5 hours 45 minutes passes midnight, so the day changes as well.
    QTest::newRow("Kathmandu quarter hour") << "Asia/Kathmandu"_ba << qint64(700000000) << u"09/03/2023, 02:11:40"_s;
}

void TestMessageDate::formatsInTheLocalZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, raw);
    QFETCH(QString, written);

    // Replaces the UTC set by init, and must come before timeText makes its clock.
    qputenv("TZ", zone);
    QCOMPARE(timeText(messageDate(raw)), written);
}

QTEST_GUILESS_MAIN(TestMessageDate)
#include "TestMessageDate.moc"
