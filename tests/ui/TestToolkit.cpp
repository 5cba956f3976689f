#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/SolidText.h"
#include "ui/Toolkit.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using quillo::Model;
namespace ui = quillo::ui;

class TestToolkit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colourConstants();
    void fontsAreInDesignPoints();
    void cornersAreContinuous();
    void observerCoalescesNotifications();
    void measuresContrast();
    void keepsTextReadable_data();
    void keepsTextReadable();
    void drawsSecondaryTextReadably_data();
    void drawsSecondaryTextReadably();
};

namespace {

QPalette paletteOf(QColor window, QColor text)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

}  // namespace

void TestToolkit::colourConstants()
{
    QCOMPARE(ui::blue().name(), u"#4f99fa"_s);
    QCOMPARE(ui::ink().name(), u"#09090b"_s);
    QCOMPARE(ui::blue().alphaF(), 1.0f);
}

void TestToolkit::fontsAreInDesignPoints()
{
    QCOMPARE(ui::systemFont(12.5).pointSizeF(), 12.5 * 0.75);
    QCOMPARE(ui::systemFont(15, QFont::DemiBold).weight(), QFont::DemiBold);
}

void TestToolkit::cornersAreContinuous()
{
    const QRectF rect(0, 0, 100, 60);
    const QPainterPath path = ui::continuousRoundedRect(rect, 10);
    QCOMPARE(path.boundingRect(), rect);
    // At 45 degrees a circular corner of radius 10 passes 2.93 from the corner on each axis; the
    // continuous curve eases in from further along the edges and passes further in.
    QPainterPath circular;
    circular.addRoundedRect(rect, 10, 10);
    const QPointF diagonal(3.1, 3.1);
    QVERIFY(circular.contains(diagonal));
    QVERIFY(!path.contains(diagonal));
    QVERIFY(path.contains(QPointF(3.6, 3.6)));
    QVERIFY(path.contains(QPointF(50, 0.5)));
    // Radii larger than half the shorter side give a capsule, never a crossed path.
    QCOMPARE(ui::continuousRoundedRect(rect, 500).boundingRect(), rect);
}

void TestToolkit::observerCoalescesNotifications()
{
    const std::shared_ptr<Model> model
        = Model::create(std::make_shared<quillo::MemoryAddressBook>(), std::make_shared<quillo::FakeUserSession>());
    // The model's own first notification, the address book's status read at its creation,
    // comes from a background task at a time of its own: wait for it before counting.
    QSignalSpy started(model.get(), &Model::objectWillChange);
    QTRY_COMPARE(started.count(), 1);
    QObject owner;
    int refreshes = 0;
    QString seen;
    new ui::ModelObserver(*model, &owner, [&] {
        ++refreshes;
        seen = model->query();
    });
    model->setQuery(u"a"_s);
    model->setQuery(u"ab"_s);
    QCOMPARE(refreshes, 0);
    QTRY_COMPARE(refreshes, 1);
    QCOMPARE(seen, u"ab"_s);
    model->setQuery(u"abc"_s);
    QTRY_COMPARE(refreshes, 2);
}

void TestToolkit::measuresContrast()
{
    QCOMPARE(qRound(ui::contrast(Qt::black, Qt::white) * 100), 2100);
    QCOMPARE(ui::contrast(Qt::white, Qt::black), ui::contrast(Qt::black, Qt::white));
    QCOMPARE(ui::contrast(ui::blue(), ui::blue()), 1.0);
    // Figures of the WCAG's own formula: #767676 on white is the lightest grey that passes.
    QVERIFY(ui::contrast(QColor(0x76, 0x76, 0x76), Qt::white) >= 4.5);
    QVERIFY(ui::contrast(QColor(0x77, 0x77, 0x77), Qt::white) < 4.5);
    QVERIFY(ui::isDark(paletteOf(QColor(0x1E, 0x1E, 0x1E), Qt::white)));
    QVERIFY(!ui::isDark(paletteOf(QColor(0xEF, 0xEF, 0xEF), Qt::black)));
}

void TestToolkit::keepsTextReadable_data()
{
    // What comes back: the colour itself, one between it and the strong colour, or the strong one.
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("strong");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("readable already") << QColor(Qt::black) << QColor(Qt::white) << QColor(Qt::black) << u"same"_s;
    QTest::newRow("dimmed black on a grey window")
        << ui::withOpacity(Qt::black, 0.55) << QColor(0xEF, 0xEF, 0xEF) << QColor(Qt::black) << u"between"_s;
    QTest::newRow("dimmed white on a dark window")
        << ui::withOpacity(Qt::white, 0.55) << QColor(0x2D, 0x2D, 0x2D) << QColor(Qt::white) << u"between"_s;
    QTest::newRow("dimmed white on a dark selection")
        << ui::withOpacity(Qt::white, 0.55) << QColor(0x1F, 0x4F, 0x8F) << QColor(Qt::white) << u"between"_s;
    QTest::newRow("pure blue link on a dark window")
        << QColor(0, 0, 0xFF) << QColor(0x1E, 0x1E, 0x1E) << QColor(0xF2, 0xF2, 0xF2) << u"between"_s;
    QTest::newRow("dimmed white on a light selection")
        << ui::withOpacity(Qt::white, 0.55) << QColor(0x30, 0x8C, 0xC6) << QColor(Qt::white) << u"strong"_s;
}

void TestToolkit::keepsTextReadable()
{
    QFETCH(QColor, color);
    QFETCH(QColor, background);
    QFETCH(QColor, strong);
    QFETCH(QString, outcome);

    const QColor readable = ui::readableOn(color, background, strong);
    QCOMPARE(readable.alphaF(), 1.0f);
    const qreal ratio = ui::contrast(readable, background);
    if (outcome == u"same"_s) {
        QCOMPARE(readable, color);
    } else if (outcome == u"strong"_s) {
        // The palette's own pair is the best there is.
        QCOMPARE(readable, strong);
    } else {
        QVERIFY2(ratio >= 4.5, qPrintable(readable.name() + u" "_s + QString::number(ratio)));
        // No stronger than needed: still apart from the palette's own text colour.
        QVERIFY(ratio < ui::contrast(strong, background));
        QVERIFY(ratio < 4.5 * 1.3);
    }
}

void TestToolkit::drawsSecondaryTextReadably_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("default") << QPalette();
    QTest::newRow("light grey window") << paletteOf(QColor(0xEF, 0xEF, 0xEF), Qt::black);
    QTest::newRow("dark window") << paletteOf(QColor(0x2D, 0x2D, 0x2D), Qt::white);
    QTest::newRow("dark window, grey text") << paletteOf(QColor(0x35, 0x35, 0x35), QColor(0xC8, 0xC8, 0xC8));
}

void TestToolkit::drawsSecondaryTextReadably()
{
    const quillo::testing::SolidText solid;
    QFETCH(QPalette, palette);
    QWidget window;
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    QLabel* label = ui::makeLabel(u"Nothing leaves your computer"_s, 14, QFont::Normal, true, &window);
    label->move(10, 10);
    window.resize(300, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grab().toImage().scaled(window.size());
    const QColor background = shot.pixelColor(2, 2);
    QColor strongest = background;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (ui::contrast(shot.pixelColor(x, y), background) > ui::contrast(strongest, background)) {
                strongest = shot.pixelColor(x, y);
            }
        }
    }
    QVERIFY2(ui::contrast(strongest, background) >= 4.5, qPrintable(strongest.name() + u" on "_s + background.name()));
    // Still dimmed: lighter than the palette's text on a light window, darker on a dark one.
    QVERIFY(ui::contrast(strongest, background) < ui::contrast(palette.color(QPalette::WindowText), background));
}

QTEST_MAIN(TestToolkit)
#include "TestToolkit.moc"
