#include "ui/Icons.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include "ui/Accessibility.h"

using namespace Qt::StringLiterals;

// The icons are compiled into this static library, whose resource registration is linked in only
// when something refers to it; the macro must be used outside any namespace.
static void registerIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace quillo::ui {

namespace {

QString resourceOf(Symbol symbol)
{
    switch (symbol) {
    case Symbol::lockShield:
        return u":/icons/lock-shield.svg"_s;
    case Symbol::checkmarkCircleFill:
        return u":/icons/checkmark-circle-fill.svg"_s;
    }
    return {};
}

// The SVG at `resource`, rendered into a transparent square of `size` device-independent pixels.
QImage render(const QString& resource, int size, qreal devicePixelRatio)
{
    [[maybe_unused]] static const bool registered = (registerIconResources(), true);
    const int pixels = qRound(size * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

}  // namespace

QIcon appIcon()
{
    QIcon icon;
    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        icon.addPixmap(appIconPixmap(size, 1.0));
    }
    return icon;
}

QPixmap appIconPixmap(int size, qreal devicePixelRatio)
{
    return QPixmap::fromImage(render(u":/icons/app.svg"_s, size, devicePixelRatio));
}

QPixmap symbolPixmap(Symbol symbol, int size, const QColor& tint, qreal devicePixelRatio)
{
    // The symbols are drawn in black on transparent; the tint keeps their coverage and replaces
    // their colour.
    QImage image = render(resourceOf(symbol), size, devicePixelRatio);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, size, size), tint);
    painter.end();
    return QPixmap::fromImage(image);
}

QLabel* makeSymbolLabel(Symbol symbol, int size, const QColor& tint, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbolPixmap(symbol, size, tint, qGuiApp->devicePixelRatio()));
    label->setFixedSize(size, size);
    // The texts beside each symbol say what it shows.
    setDecorative(label);
    return label;
}

}  // namespace quillo::ui
