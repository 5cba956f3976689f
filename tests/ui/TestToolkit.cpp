#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/MemoryAddressBook.h"
#include "ui/Toolkit.h"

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
};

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

QTEST_MAIN(TestToolkit)
#include "TestToolkit.moc"
