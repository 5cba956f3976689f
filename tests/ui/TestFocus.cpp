#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/BigButton.h"
#include "ui/FocusRing.h"
#include "ui/PushButton.h"
#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;
using quillo::BigButton;
namespace ui = quillo::ui;

namespace {

constexpr int hostPadding = 26;

enum class Control
{
    primaryButton,
    lightButton,
    link,
    field,
    platformButton,  // the desktop's own look, as the error view's and the banner's
    combo,  // the desktop's own, ringed from outside, as the period's choice
    date,
};

// Whether the ring lies just outside the control rather than just inside its edge.
bool ringedOutside(Control kind)
{
    return kind == Control::combo || kind == Control::date;
}

QPalette darkPalette()
{
    QPalette palette(QColor(0x35, 0x35, 0x35), QColor(0x2D, 0x2D, 0x2D));
    palette.setColor(QPalette::WindowText, QColor(0xF2, 0xF2, 0xF2));
    palette.setColor(QPalette::Text, QColor(0xF2, 0xF2, 0xF2));
    palette.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    palette.setColor(QPalette::Mid, QColor(0x40, 0x40, 0x40));
    palette.setColor(QPalette::Highlight, QColor(0x2A, 0x5A, 0x9A));
    return palette;
}

// A light palette whose highlight and frame colours are pale: the rings and borders must deepen.
QPalette palePalette()
{
    QPalette palette;
    palette.setColor(QPalette::Highlight, QColor(0xA8, 0xCC, 0xF0));
    palette.setColor(QPalette::Mid, QColor(0xE0, 0xE0, 0xE0));
    return palette;
}

// A window of `palette` holding one control of `kind` in a padded column.
struct Host
{
    QWidget window;
    QWidget* control = nullptr;
    int clicks = 0;

    Host(Control kind, const QPalette& palette)
    {
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(hostPadding, hostPadding, hostPadding, hostPadding);
        control = make(kind);
        column->addWidget(control);
        column->addStretch(1);
        window.resize(400, 160);
        window.show();
    }

    QWidget* make(Control kind)
    {
        if (kind == Control::field) {
            auto* field = new QLineEdit(&window);
            ui::frameField(field);
            return field;
        }
        if (ringedOutside(kind)) {
            QWidget* ringed
                = kind == Control::combo ? static_cast<QWidget*>(new QComboBox(&window)) : new QDateEdit(&window);
            ui::ringWhenFocused(ringed);
            return ringed;
        }
        if (kind == Control::platformButton) {
            return new ui::PushButton(u"Allow"_s, &window);
        }
        if (kind == Control::link) {
            QPushButton* link = ui::makeLinkButton(u"Open another history"_s, 12, &window);
            QObject::connect(link, &QPushButton::clicked, &window, [this] { ++clicks; });
            return link;
        }
        return new BigButton(
            u"Save"_s, kind == Control::primaryButton, [this] { ++clicks; }, &window);
    }

    // The pixel about the control's left edge, halfway down, that stands out most from `against`:
    // the ring or border lies there, and no text.
    QColor edge(const QColor& against)
    {
        const QImage image = shot();
        const QRect area = control->geometry();
        QColor found = against;
        for (int x = area.left() - 2; x <= area.left() + 1; ++x) {
            for (int y = area.center().y() - 2; y <= area.center().y() + 2; ++y) {
                if (ui::contrast(image.pixelColor(x, y), against) > ui::contrast(found, against)) {
                    found = image.pixelColor(x, y);
                }
            }
        }
        return found;
    }

    // The pixel `dx` from the control's left edge, halfway down.
    QColor besideEdge(int dx)
    {
        const QRect area = control->geometry();
        return shot().pixelColor(area.left() + dx, area.center().y());
    }

    QImage shot() { return window.grab().toImage().scaled(window.size()); }
};

QByteArray ratio(const QColor& a, const QColor& b)
{
    return (a.name() + u" on "_s + b.name() + u": "_s + QString::number(ui::contrast(a, b))).toUtf8();
}

}  // namespace

// What shows where the keyboard focus is: the ring of buttons and links, the border of fields.
class TestFocus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ringStandsOut_data();
    void ringStandsOut();
    void linkTakesTheKeyboard_data();
    void linkTakesTheKeyboard();
};

void TestFocus::ringStandsOut_data()
{
    QTest::addColumn<Control>("kind");
    QTest::addColumn<QPalette>("palette");
    const QList<std::pair<const char*, QPalette>> palettes {
        { "light", QPalette() },
        { "dark", darkPalette() },
        { "pale highlight", palePalette() },
    };
    const QList<std::pair<const char*, Control>> kinds {
        { "primary button", Control::primaryButton },
        { "light button", Control::lightButton },
        { "link", Control::link },
        { "field", Control::field },
        { "platform button", Control::platformButton },
        { "combo box", Control::combo },
        { "date field", Control::date },
    };
    for (const auto& [paletteName, palette] : palettes) {
        for (const auto& [kindName, kind] : kinds) {
            QTest::addRow("%s, %s", kindName, paletteName) << kind << palette;
        }
    }
}

void TestFocus::ringStandsOut()
{
    QFETCH(Control, kind);
    QFETCH(QPalette, palette);
    Host host(kind, palette);
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    const QColor window = palette.color(QPalette::Window);
    const QColor base = palette.color(QPalette::Base);
    host.control->clearFocus();
    const QColor unfocused = host.edge(window);
    // Where the ring lies: just inside the edge, or just outside.
    const int ringAt = ringedOutside(kind) ? -1 : 1;
    const QColor unfocusedInside = host.besideEdge(ringAt);
    if (kind == Control::field) {
        // A field's border shows where to type whether or not it has the focus.
        QVERIFY2(ui::contrast(unfocused, window) >= ui::distinctContrast, ratio(unfocused, window));
        QVERIFY2(ui::contrast(unfocused, base) >= ui::distinctContrast, ratio(unfocused, base));
    }
    if (ringedOutside(kind)) {
        // Without the focus, no ring: only the style's own, fainter frame.
        QVERIFY2(ui::contrast(unfocused, window) < ui::distinctContrast, ratio(unfocused, window));
    }
    host.control->setFocus(Qt::OtherFocusReason);
    QVERIFY(host.control->hasFocus());
    const QColor focused = host.edge(window);
    QVERIFY2(ui::contrast(focused, window) >= ui::distinctContrast, ratio(focused, window));
    // The focus changes what lies there.
    const QColor focusedInside = host.besideEdge(ringAt);
    QVERIFY2(ui::contrast(focusedInside, unfocusedInside) > 1.2, ratio(focusedInside, unfocusedInside));
    if (kind == Control::field) {
        QVERIFY2(ui::contrast(focused, base) >= ui::distinctContrast, ratio(focused, base));
    }
}

void TestFocus::linkTakesTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("clicks");
    QTest::newRow("return") << static_cast<int>(Qt::Key_Return) << 1;
    QTest::newRow("enter") << static_cast<int>(Qt::Key_Enter) << 1;
    QTest::newRow("space") << static_cast<int>(Qt::Key_Space) << 1;
    QTest::newRow("a letter") << static_cast<int>(Qt::Key_A) << 0;
}

void TestFocus::linkTakesTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, clicks);
    Host host(Control::link, QPalette());
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    // A click runs it without taking the focus, as with the big buttons; Tab reaches it.
    host.window.setFocus();
    QTest::mouseClick(host.control, Qt::LeftButton);
    QCOMPARE(host.clicks, 1);
    QVERIFY(!host.control->hasFocus());
    QCOMPARE(host.control->focusPolicy(), Qt::TabFocus);
    host.control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(host.control, Qt::Key(key));
    QCOMPARE(host.clicks, 1 + clicks);
}

QTEST_MAIN(TestFocus)
#include "TestFocus.moc"
