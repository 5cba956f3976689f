#include "ui/AccessView.h"

#include <array>

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "l10n/L10n.h"
#include "model/Model.h"
#include "platform/Workspace.h"
#include "ui/BigButton.h"
#include "ui/Icons.h"
#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

constexpr std::array stepKeys { u"access.step1", u"access.step2", u"access.step3" };
constexpr int iconSize = 40;
constexpr int badgeSize = 22;
constexpr int columnSpacing = 18;
constexpr int padding = 26;
constexpr int stepSpacing = 10;

// A step's number, white on a blue disc.
class StepBadge : public QLabel
{
public:
    StepBadge(int number, QWidget* parent)
        : QLabel(QString::number(number), parent)
    {
        setObjectName(u"stepBadge"_s + QString::number(number));
        setFixedSize(badgeSize, badgeSize);
        setAlignment(Qt::AlignCenter);
        setFont(ui::systemFont(12, QFont::Bold));
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, Qt::white);
        setPalette(colours);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::blue());
        painter.drawEllipse(rect());
        painter.end();
        QLabel::paintEvent(event);
    }
};

QLabel* makeWrappingLabel(const QString& text, qreal points, QFont::Weight weight, bool secondary, QWidget* parent)
{
    QLabel* label = ui::makeLabel(text, points, weight, secondary, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

AccessView::AccessView(Model& m, Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_model(m)
    , m_workspace(workspace)
{
    setObjectName(u"accessView"_s);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(columnSpacing);
    column->setContentsMargins(padding, padding, padding, padding);

    QLabel* icon = ui::makeSymbolLabel(ui::Symbol::lockShield, iconSize, ui::blue(), this);
    icon->setObjectName(u"accessIcon"_s);
    column->addWidget(icon, 0, Qt::AlignLeft);
    QLabel* title = makeWrappingLabel(L::t(u"access.title"_s), 24, QFont::DemiBold, false, this);
    title->setObjectName(u"accessTitle"_s);
    column->addWidget(title);
    QLabel* body = makeWrappingLabel(L::t(u"access.body"_s), 14, QFont::Normal, true, this);
    body->setObjectName(u"accessBody"_s);
    column->addWidget(body);
    column->addLayout(makeSteps());
    column->addStretch(1);

    auto* open = new BigButton(
        L::t(u"access.open"_s), true, [this] { openMessagesFolder(); }, this);
    open->setObjectName(u"openButton"_s);
    column->addWidget(open);
    auto* retry = new BigButton(
        L::t(u"access.retry"_s), false, [this] { m_model.start(); }, this);
    retry->setObjectName(u"retryButton"_s);
    column->addWidget(retry);
    QLabel* hint = makeWrappingLabel(L::t(u"access.relaunch"_s), 12, QFont::Normal, true, this);
    hint->setObjectName(u"relaunchHint"_s);
    column->addWidget(hint);
}

QBoxLayout* AccessView::makeSteps()
{
    auto* steps = new QVBoxLayout;
    steps->setSpacing(stepSpacing);
    for (std::size_t i = 0; i < stepKeys.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        auto* row = new QHBoxLayout;
        row->setSpacing(stepSpacing);
        row->addWidget(new StepBadge(number, this), 0, Qt::AlignTop);
        QLabel* text = makeWrappingLabel(L::t(QString::fromUtf16(stepKeys.at(i))), 14, QFont::Normal, false, this);
        text->setObjectName(u"stepText"_s + QString::number(number));
        row->addWidget(text, 1, Qt::AlignTop);
        steps->addLayout(row);
    }
    return steps;
}

void AccessView::openMessagesFolder()
{
    // There is no system pane that grants access here: the button shows the folder the history
    // is read from, or the home folder while that does not exist yet.
    const QString messages = QDir::home().filePath(u"Library/Messages"_s);
    const QString folder = QFileInfo(messages).isDir() ? messages : QDir::homePath();
    m_workspace.open(QUrl::fromLocalFile(folder));
}

void AccessView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A window must not change its own size from inside its resize: the fit comes right after.
    QMetaObject::invokeMethod(this, &AccessView::fitWrappedTexts, Qt::QueuedConnection);
}

void AccessView::fitWrappedTexts()
{
    // The wrapped texts always get all their lines: the screen never gets shorter than they need
    // at its width, so the flexible space gives way and not the text.
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > 0 && needed != minimumHeight()) {
        setMinimumHeight(needed);
    }
}

}  // namespace quillo
