#include "ui/AccessView.h"

#include <array>

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "l10n/L10n.h"
#include "model/FailureText.h"
#include "model/Model.h"
#include "platform/Workspace.h"
#include "ui/Accessibility.h"
#include "ui/BackupChooser.h"
#include "ui/BackupList.h"
#include "ui/BigButton.h"
#include "ui/Icons.h"
#include "ui/Keyboard.h"
#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;
using Case = quillo::Model::Stage::Case;

namespace quillo {

namespace {

// The numbered steps, in order; the second shows the command that makes an iPhone backup.
struct Step
{
    const char16_t* key;
    bool showsCommand;
};
constexpr std::array stepTable { Step { u"access.step1", false }, Step { u"access.step2", true },
    Step { u"access.step3", false } };
constexpr int iconSize = 40;
constexpr int badgeSize = 22;
constexpr int columnSpacing = 18;
constexpr int padding = 26;
constexpr int stepSpacing = 10;
constexpr int commandPadding = 8;
constexpr qreal commandRadius = 8;
constexpr qreal commandTint = 0.06;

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

// The backup command in a tinted block, monospaced and selectable, so that it can be copied into a
// terminal as it stands.
QWidget* makeCommand(QWidget* parent)
{
    auto* panel = new ui::RoundedPanel(
        ui::withOpacity(parent->palette().color(QPalette::WindowText), commandTint), commandRadius, parent);
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(commandPadding, commandPadding, commandPadding, commandPadding);
    QLabel* command = ui::makeWrappingLabel(L::t(u"access.command"_s), 12, QFont::Normal, false, panel);
    command->setObjectName(u"backupCommand"_s);
    QFont monospace = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    monospace.setPointSizeF(ui::systemFont(12).pointSizeF());
    command->setFont(monospace);
    command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* row = new QHBoxLayout;
    box->addLayout(row);
    row->addWidget(command, 1);
    auto* copy = new QPushButton(L::t(u"access.copy"_s), panel);
    copy->setObjectName(u"copyCommandButton"_s);
    copy->setAccessibleName(copy->text());
    copy->setFont(ui::systemFont(11));
    QObject::connect(
        copy, &QPushButton::clicked, panel, [] { QGuiApplication::clipboard()->setText(L::t(u"access.command"_s)); });
    row->addWidget(copy, 0, Qt::AlignTop);
    return panel;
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
    QLabel* title = ui::makeWrappingLabel(L::t(u"access.title"_s), 24, QFont::DemiBold, false, this);
    title->setObjectName(u"accessTitle"_s);
    ui::setHeading(title);
    column->addWidget(title);
    QLabel* body = ui::makeWrappingLabel(L::t(u"access.body"_s), 14, QFont::Normal, true, this);
    body->setObjectName(u"accessBody"_s);
    column->addWidget(body);
    ui::setScreen(this, title->text(), body->text());
    column->addLayout(makeSteps());
    column->addLayout(makeFound());
    column->addStretch(1);
    addButtons(column);
    // The hint, and beside it the home folder where the history belongs.
    auto* last = new QHBoxLayout;
    QLabel* hint = ui::makeWrappingLabel(L::t(u"access.relaunch"_s), 12, QFont::Normal, true, this);
    hint->setObjectName(u"relaunchHint"_s);
    // The first run's help is left out of the chooser of another history.
    hint->setVisible(!m_model.store());
    last->addWidget(hint, 1);
    QPushButton* open = ui::makeLinkButton(L::t(u"access.open"_s), 12, this);
    open->setObjectName(u"openButton"_s);
    connect(open, &QPushButton::clicked, this, [this] { showLibraryFolder(); });
    last->addWidget(open, 0, Qt::AlignVCenter);
    column->addLayout(last);
    new ui::ModelObserver(m_model, this, [this] { refresh(); });
    refresh();
    m_model.findBackups();
}

QBoxLayout* AccessView::makeFound()
{
    auto* found = new QVBoxLayout;
    found->setSpacing(stepSpacing);
    m_foundTitle = ui::makeWrappingLabel(L::t(u"access.backups"_s), 14, QFont::DemiBold, false, this);
    m_foundTitle->setObjectName(u"backupsTitle"_s);
    found->addWidget(m_foundTitle);
    m_foundHint = ui::makeWrappingLabel(L::t(u"access.pick"_s), 12, QFont::Normal, true, this);
    m_foundHint->setObjectName(u"backupsHint"_s);
    found->addWidget(m_foundHint);
    m_found = new ui::BackupList(m_model, this);
    found->addWidget(m_found);
    return found;
}

void AccessView::addButtons(QBoxLayout* column)
{
    m_failure = ui::makeWrappingLabel(QString(), 14, QFont::DemiBold, false, this);
    m_failure->setObjectName(u"failureMessage"_s);
    column->addWidget(m_failure);
    auto* choose = new BigButton(
        L::t(u"access.choose"_s), true, [this] { ui::chooseBackup(m_model, this); }, this);
    choose->setObjectName(u"chooseButton"_s);
    column->addWidget(choose);
    // The backup chosen last, when it is back here (its password was not given), or else the
    // choice of a folder.
    ui::focusWhenShown(this, [this, choose]() -> QWidget* {
        const int chosen = m_found->isVisibleTo(this) ? m_found->chosenRow() : -1;
        if (chosen < 0) {
            return choose;
        }
        m_found->setCurrentRow(chosen);
        return m_found;
    });
    // With a history open, the chooser goes back to it; otherwise it looks for the live folder again.
    if (m_model.store()) {
        auto* back = new BigButton(
            L::t(u"access.back"_s), false, [this] { m_model.setStage({ Case::list }); }, this);
        back->setObjectName(u"backButton"_s);
        column->addWidget(back);
        ui::onEscape(this, [this] { m_model.setStage({ Case::list }); });
        return;
    }
    // It also looks for backups again: one made meanwhile with the command above shows up.
    auto* retry = new BigButton(
        L::t(u"access.retry"_s), false,
        [this] {
            if (m_model.readsBackup()) {
                m_model.readLiveFolder();
            }
            m_model.findBackups();
            m_model.start();
        },
        this);
    retry->setObjectName(u"retryButton"_s);
    column->addWidget(retry);
}

void AccessView::refresh()
{
    const bool found
        = !m_model.backups().isEmpty() || !m_model.unreadableBackups().isEmpty() || m_model.liveFolderFound();
    m_foundTitle->setVisible(found);
    m_foundHint->setVisible(found);
    m_found->setVisible(found);
    m_found->showFound();
    const Model::Stage& stage = m_model.stage();
    const bool failed = stage.is == Case::error && stage.reason;
    // The folder chosen is named, then why it did not open.
    m_failure->setText(
        failed ? openFailureText(m_model.historyPath()) + u' ' + L::t(failureKey(*stage.reason)) : QString());
    m_failure->setVisible(failed);
}

QBoxLayout* AccessView::makeSteps()
{
    auto* steps = new QVBoxLayout;
    steps->setSpacing(stepSpacing);
    for (std::size_t i = 0; i < stepTable.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        auto* row = new QHBoxLayout;
        row->setSpacing(stepSpacing);
        row->addWidget(new StepBadge(number, this), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(stepSpacing);
        QLabel* text
            = ui::makeWrappingLabel(L::t(QString::fromUtf16(stepTable.at(i).key)), 14, QFont::Normal, false, this);
        text->setObjectName(u"stepText"_s + QString::number(number));
        texts->addWidget(text);
        if (stepTable.at(i).showsCommand) {
            texts->addWidget(makeCommand(this));
            QLabel* needs = ui::makeWrappingLabel(L::t(u"access.needs"_s), 12, QFont::Normal, true, this);
            needs->setObjectName(u"commandNeeds"_s);
            texts->addWidget(needs);
        }
        row->addLayout(texts, 1);
        steps->addLayout(row);
    }
    return steps;
}

void AccessView::showLibraryFolder()
{
    // No setting grants access here: a history is copied into the home folder's Library, which
    // the button shows, selected in the home folder, or the home folder while it does not exist.
    const QString library = QDir::home().filePath(u"Library"_s);
    if (QFileInfo(library).isDir()) {
        m_workspace.showFile(library);
    } else {
        m_workspace.open(QUrl::fromLocalFile(QDir::homePath()));
    }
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
