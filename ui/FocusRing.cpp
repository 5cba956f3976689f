#include "ui/FocusRing.h"

#include <QEvent>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPointer>

#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;

namespace quillo::ui {

namespace {

constexpr qreal gapWidth = 1;
constexpr int fieldRadius = 6;
constexpr qreal rowRingRadius = 4;

// `color` moved towards `strong` until it stands apart from both `inside` and `outside`: moving
// towards the text colour of both only strengthens the contrast already reached.
QColor distinctFrom(const QColor& color, const QColor& inside, const QColor& outside, const QColor& strong)
{
    return readableOn(readableOn(color, inside, strong, distinctContrast), outside, strong, distinctContrast);
}

// The style's focus frame, which follows its control about, painted as the focus ring.
class RingFrame : public QFocusFrame
{
public:
    using QFocusFrame::QFocusFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintFocusRing(painter, palette(), rect(), rowRingRadius, palette().color(QPalette::Window));
    }
};

// Lives as a child of the control; puts the frame on it while it has the focus.
class RingKeeper : public QObject
{
public:
    explicit RingKeeper(QWidget* control)
        : QObject(control)
        , m_control(control)
        , m_frame(new RingFrame(control))
    {
        // Until its control has the focus; a frame is shown as its parent's children are.
        m_frame->hide();
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The frame lives beside the control once shown, and may go first when their parent goes.
        if (m_frame != nullptr && event->type() == QEvent::FocusIn) {
            m_frame->setWidget(m_control);
        } else if (m_frame != nullptr && event->type() == QEvent::FocusOut) {
            m_frame->setWidget(nullptr);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_control;
    QPointer<RingFrame> m_frame;
};

}  // namespace

QColor focusRingColor(const QPalette& palette, const QColor& around)
{
    return readableOn(
        palette.color(QPalette::Highlight), around, palette.color(QPalette::WindowText), distinctContrast);
}

void paintFocusRing(QPainter& painter, const QPalette& palette, const QRectF& edge, qreal radius, const QColor& around)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = focusRingWidth / 2;
    painter.strokePath(continuousRoundedRect(edge.adjusted(inset, inset, -inset, -inset), radius),
        QPen(focusRingColor(palette, around), focusRingWidth));
    const qreal gap = focusRingWidth + gapWidth / 2;
    painter.strokePath(
        continuousRoundedRect(edge.adjusted(gap, gap, -gap, -gap), radius - gap), QPen(around, gapWidth));
    painter.restore();
}

void frameField(QLineEdit* field)
{
    const QPalette& colours = field->palette();
    const QColor base = colours.color(QPalette::Base);
    const QColor window = colours.color(QPalette::Window);
    const QColor border = distinctFrom(colours.color(QPalette::Mid), base, window, colours.color(QPalette::Text));
    const QColor focused
        = distinctFrom(colours.color(QPalette::Highlight), base, window, colours.color(QPalette::Text));
    // The focused border is a pixel wider on each side and the padding a pixel narrower, so that
    // the text stays where it is.
    // The fill is the one the borders were measured against.
    field->setStyleSheet(u"QLineEdit { border: 1px solid %1; border-radius: %3px; padding: 4px 7px;"
                         " background: %4; }"
                         " QLineEdit:focus { border: 2px solid %2; padding: 3px 6px; }"_s.arg(
                             border.name(), focused.name(), QString::number(fieldRadius), base.name()));
}

void ringWhenFocused(QWidget* control)
{
    new RingKeeper(control);
}

void FocusRingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem plain(option);
    plain.state.setFlag(QStyle::State_HasFocus, false);
    QStyledItemDelegate::paint(painter, plain, index);
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        const QPalette::ColorGroup group
            = option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
        paintFocusRing(
            *painter, option.palette, option.rect, rowRingRadius, option.palette.color(group, QPalette::Base));
    }
}

}  // namespace quillo::ui
