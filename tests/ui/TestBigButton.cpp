/*
 * Shows a big button in a small padded window and reads pixels back from a grab to check its
 * colours, shape and size, then clicks and types at it to check that its action runs. Each test
 * builds its own Host and waits until the window is exposed or active before it grabs an image or
 * sends input. Expected colours come from the window's palette and the toolkit's colours, mixed by
 * `blend` where something translucent is painted. They are compared by `near` within a tolerance,
 * because rounding and antialiasing can shift a channel by a few steps.
 */
#include <cmath>

#include <QHBoxLayout>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "tests/support/SolidText.h"
#include "ui/BigButton.h"
#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;
using quillo::BigButton;
namespace ui = quillo::ui;

namespace {

// With the padding on both sides, 400 - 2 * 26 leaves 348 for the button.
constexpr int hostWidth = 400;
constexpr int hostPadding = 26;

// Setting a role without naming a colour group sets it for active, inactive and disabled alike, so
// the colours hold whether or not the window has the focus.
QPalette darkPalette(QColor window = QColor(0x1E, 0x1E, 0x1E), QColor text = QColor(0xF2, 0xF2, 0xF2))
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Highlight, QColor(0x2F, 0x6F, 0xD0));
    return palette;
}

QPalette lightPalette(QColor window, QColor text)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

// The pixel of `area` that stands out most from `background`.
QColor strongest(const QImage& image, const QRect& area, const QColor& background)
{
    // Starting from the background means that an area of one flat colour, or an empty one, returns
    // the background itself, which then has no contrast to offer the caller.
    QColor found = background;
    // QRect's bottom() and right() are the last row and column inside the area, hence `<=`.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (ui::contrast(pixel, background) > ui::contrast(found, background)) {
                found = pixel;
            }
        }
    }
    return found;
}

// `over` covered by `colour` at its alpha.
QColor blend(const QColor& over, const QColor& colour)
{
    // The usual source-over mix, with `over` taken as opaque. Black at alpha 0.06 on white gives 1
    // * 0.94 + 0 * 0.06 = 0.94 in each channel, about 240 of 255.
    const float a = colour.alphaF();
    return QColor::fromRgbF(over.redF() * (1 - a) + colour.redF() * a, over.greenF() * (1 - a) + colour.greenF() * a,
        over.blueF() * (1 - a) + colour.blueF() * a);
}

// Each channel is judged on its own and the limit is inclusive: with a tolerance of 2, 100 matches
// 102 but not 103. A tolerance of 0 asks for equal channels, and alpha is ignored.
bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether some pixel of `area` in `image` is within `tolerance` of `colour`.
bool contains(const QImage& image, const QRect& area, const QColor& colour, int tolerance)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (near(image.pixelColor(x, y), colour, tolerance)) {
                return true;
            }
        }
    }
    return false;
}

// A window-coloured host that lays out one big button in a padded column.
struct Host
{
    QWidget window;
    // Belongs to `window` through Qt's parent link and goes away with it, so it must not be
    // deleted here.
    BigButton* button;
    // Counts runs of the action. The action holds `this`, so the Host has to stay where it was
    // built.
    int clicks = 0;

    Host(const QString& title, bool primary, const QPalette& palette = QPalette())
    {
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(hostPadding, hostPadding, hostPadding, hostPadding);
        button = new BigButton(
            title, primary, [this] { ++clicks; }, &window);
        column->addWidget(button);
        // Takes up the height left below the button, so that the button keeps its own height at
        // the top of the column.
        column->addStretch(1);
        window.resize(hostWidth, 200);
        window.show();
    }

    // On a high-density screen the grab has more pixels than the window has units, 800 by 400 for
    // 400 by 200 at a ratio of 2. Scaling it back lets widget coordinates index the image
    // directly.
    QImage shot() { return window.grab().toImage().scaled(window.size()); }

    // A point inside the fill, left of the centred title.
    QPoint inFill() const { return button->geometry().topLeft() + QPoint(24, button->height() / 2); }
};

}  // namespace

// QTest runs each private slot as a test, and a slot ending in `_data` fills the table of rows for
// the one it is named after.
class TestBigButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void looks_data();
    void looks();
    void lightLookIsReadable_data();
    void lightLookIsReadable();
    void spansTheColumn_data();
    void spansTheColumn();
    void sizes();
    void clicksRunTheAction();
    void disabledIgnoresClicks();
    void opacityIsPainted();
    void pressedIsLighter();
    void keyboardActivates_data();
    void keyboardActivates();
};

void TestBigButton::looks_data()
{
    QTest::addColumn<bool>("primary");
    QTest::addColumn<QPalette>("palette");
    // An empty palette sets no role of its own, so the window keeps the application's colours.
    QTest::newRow("primary, light window") << true << QPalette();
    QTest::newRow("light look, light window") << false << QPalette();
    QTest::newRow("primary, dark window") << true << darkPalette();
    QTest::newRow("light look, dark window") << false << darkPalette();
}

void TestBigButton::looks()
{
    // Declared before the host, so it is in place before anything is painted and is destroyed
    // after the window.
    const quillo::testing::SolidText solid;
    QFETCH(bool, primary);
    QFETCH(QPalette, palette);
    Host host(u"Open"_s, primary, palette);
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    const QImage shot = host.shot();
    const QColor window = host.window.palette().color(QPalette::Window);
    const QColor text = host.window.palette().color(QPalette::WindowText);
    // The light look is a 6% tint of the text colour over the window. With the default dark
    // palette that is 30 * 0.94 + 242 * 0.06, about 43 per channel.
    const QColor fill = primary ? ui::blue() : blend(window, ui::withOpacity(text, 0.06));
    QVERIFY2(near(shot.pixelColor(host.inFill()), fill, 2),
        qPrintable(shot.pixelColor(host.inFill()).name() + u" is not "_s + fill.name()));
    // A dark window draws the light look in its own text colour; a light one in ink.
    const QColor label = primary ? QColor(Qt::white) : ui::isDark(palette) ? text : ui::ink();
    QVERIFY(contains(shot, host.button->geometry(), label, 12));
    // Cutting 348 / 2 + 30 = 204 off the right leaves the first 144 columns. No label colour may
    // appear there, which shows that the title is centred and that the fill itself does not pass
    // for the label.
    QVERIFY(!contains(shot, host.button->geometry().adjusted(0, 0, -host.button->width() / 2 - 30, 0), label, 12));
}

void TestBigButton::lightLookIsReadable_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("default") << QPalette();
    QTest::newRow("white window") << lightPalette(Qt::white, Qt::black);
    // Greys leave less room between text and window than black and white do, so these rows are the
    // harder ones.
    QTest::newRow("grey window, dark grey text") << lightPalette(QColor(0xD6, 0xD6, 0xD6), QColor(0x30, 0x30, 0x30));
    QTest::newRow("near-black window") << darkPalette();
    QTest::newRow("dark grey window, grey text") << darkPalette(QColor(0x35, 0x35, 0x35), QColor(0xC8, 0xC8, 0xC8));
    QTest::newRow("black window, white text") << darkPalette(Qt::black, Qt::white);
    QTest::newRow("dark blue window") << darkPalette(QColor(0x10, 0x18, 0x30), QColor(0xE0, 0xE8, 0xFF));
}

void TestBigButton::lightLookIsReadable()
{
    const quillo::testing::SolidText solid;
    QFETCH(QPalette, palette);
    Host host(u"Show in folder"_s, false, palette);
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    const QImage shot = host.shot();
    const QColor fill = shot.pixelColor(host.inFill());
    // The inset leaves out the outermost pixels, where the rounded corners let the window show and
    // the focus ring is drawn, so that neither is taken for text.
    const QColor text = strongest(shot, host.button->geometry().adjusted(4, 4, -4, -4), fill);
    // 4.5 to 1 is the usual accessibility minimum for text of normal size.
    QVERIFY2(ui::contrast(text, fill) >= 4.5,
        qPrintable(text.name() + u" on "_s + fill.name() + u": "_s + QString::number(ui::contrast(text, fill))));
}

void TestBigButton::spansTheColumn_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("short") << u"OK"_s;
    QTest::newRow("long") << u"Turn on the Quillo Export switch, then come back here"_s;
}

void TestBigButton::spansTheColumn()
{
    QFETCH(QString, title);
    for (const bool primary : { true, false }) {
        Host host(title, primary);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        // A button whose minimum width grew with its title would push the window past 400, and the
        // long row would fail here.
        QCOMPARE(host.button->width(), hostWidth - 2 * hostPadding);
        QCOMPARE(host.button->x(), hostPadding);
    }
}

void TestBigButton::sizes()
{
    Host host(u"Import my chat"_s, true);
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    QCOMPARE(host.button->font().pointSizeF(), 15 * 0.75);
    QCOMPARE(host.button->font().weight(), QFont::DemiBold);
    // Taken from the font in use rather than a fixed number: one line of text with 12 above and
    // below, so a line of 18 gives 42.
    QCOMPARE(host.button->height(), QFontMetrics(host.button->font()).height() + 2 * 12);
    QCOMPARE(BigButton::cornerRadius, 14);
    QCOMPARE(host.button->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(host.button->accessibleName(), u"Import my chat"_s);
    // The rounded corner leaves the window showing at the button's corner, and the fill reaches
    // the edge halfway down (where the focus the window handed it draws its ring).
    host.button->clearFocus();
    const QImage shot = host.shot();
    const QPoint corner = host.button->geometry().topLeft();
    // The corner arc is centred 14 in from both edges, which puts this pixel about 18 away from
    // the centre, outside the radius of 14.
    QVERIFY(near(shot.pixelColor(corner + QPoint(1, 1)), host.window.palette().color(QPalette::Window), 2));
    QVERIFY(near(shot.pixelColor(corner + QPoint(1, host.button->height() / 2)), ui::blue(), 8));
}

void TestBigButton::clicksRunTheAction()
{
    Host host(u"Save"_s, true);
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    QTest::mouseClick(host.button, Qt::LeftButton);
    // A click near the left edge, far from the title, shows that the whole width responds.
    QTest::mouseClick(host.button, Qt::LeftButton, {}, QPoint(3, host.button->height() / 2));
    QCOMPARE(host.clicks, 2);
}

void TestBigButton::disabledIgnoresClicks()
{
    Host host(u"Save"_s, true);
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    host.button->setEnabled(false);
    QTest::mouseClick(host.button, Qt::LeftButton);
    // Goes to the button directly instead of through a mouse event, so both ways in are tried
    // while it is disabled.
    host.button->click();
    QCOMPARE(host.clicks, 0);
    host.button->setEnabled(true);
    QTest::mouseClick(host.button, Qt::LeftButton);
    // Exactly one: the clicks made while disabled were dropped, not kept for later.
    QCOMPARE(host.clicks, 1);
}

void TestBigButton::opacityIsPainted()
{
    Host host(u"Save"_s, true);
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    QCOMPARE(host.button->opacity(), 1.0);
    host.button->setOpacity(0.5);
    QCOMPARE(host.button->opacity(), 0.5);
    const QColor window = host.window.palette().color(QPalette::Window);
    // At half opacity each channel lies midway between the window's and the blue's.
    QVERIFY(near(host.shot().pixelColor(host.inFill()), blend(window, ui::withOpacity(ui::blue(), 0.5)), 3));
}

void TestBigButton::pressedIsLighter()
{
    Host host(u"Save"_s, true);
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    const QColor released = host.shot().pixelColor(host.inFill());
    QTest::mousePress(host.button, Qt::LeftButton);
    QVERIFY(host.button->isDown());
    // Has to be grabbed between press and release, while the button is held down.
    const QColor pressed = host.shot().pixelColor(host.inFill());
    QTest::mouseRelease(host.button, Qt::LeftButton);
    // True once any one channel has moved by more than 10.
    QVERIFY(!near(pressed, released, 10));
    // Letting go has to bring back exactly the first colour, hence no tolerance.
    QVERIFY(near(host.shot().pixelColor(host.inFill()), released, 0));
}

void TestBigButton::keyboardActivates_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("space") << static_cast<int>(Qt::Key_Space);
    QTest::newRow("return") << static_cast<int>(Qt::Key_Return);
    // Key_Enter is the one on the keypad, a different code from Key_Return.
    QTest::newRow("enter") << static_cast<int>(Qt::Key_Enter);
}

void TestBigButton::keyboardActivates()
{
    QFETCH(int, key);
    Host host(u"Save"_s, false);
    // Exposed is not enough here: a widget gets the keyboard focus only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    host.button->setFocus(Qt::TabFocusReason);
    // Sends both press and release, so a button that acted on each would count 2.
    QTest::keyClick(host.button, Qt::Key(key));
    QCOMPARE(host.clicks, 1);
}

QTEST_MAIN(TestBigButton)
#include "TestBigButton.moc"
