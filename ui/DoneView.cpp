/*
 * Builds the screen shown after a save, once, in the constructor: the texts sit between two
 * stretches and the actions below them. The stage is read only while building; afterwards just its
 * URL is kept, for the button handlers. The main button asks the workspace for the site and then
 * the file, the second for the file alone, while the link and Escape both send the model back to
 * the list.
 */
#include "ui/DoneView.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/L10n.h"
#include "messages/GroupedCount.h"
#include "messages/Text.h"
#include "platform/Workspace.h"
#include "ui/Accessibility.h"
#include "ui/BigButton.h"
#include "ui/Icons.h"
#include "ui/Keyboard.h"
#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

constexpr int iconSize = 54;
constexpr int columnSpacing = 16;
constexpr int padding = 26;

// The desktop's green for success, readable on light and dark windows alike.
QColor green()
{
    return QColor(0x34, 0xC7, 0x59);
}

// Whether the file at `url` lies in a download folder: its folder's name holds "download" in any
// case, or the folder is `downloadsFolder` itself.
bool isInDownloads(const QUrl& url, const QString& downloadsFolder)
{
    // Only the last folder's name is tested: /data/My Downloads/a.zip matches, but
    // /data/Downloads/May/a.zip does not, unless /data/Downloads/May is downloadsFolder itself.
    const QFileInfo file(url.toLocalFile());
    const QString folder = file.absolutePath();
    if (text::lower(QFileInfo(folder).fileName()).contains(u"download"_s)) {
        return true;
    }
    // cleanPath makes "/data/Saves/" and "/data/Saves" equal; it does not resolve symbolic links.
    return !downloadsFolder.isEmpty() && QDir::cleanPath(folder) == QDir::cleanPath(downloadsFolder);
}

QLabel* makeCentredLabel(const QString& text, qreal points, QFont::Weight weight, bool secondary, QWidget* parent)
{
    QLabel* label = ui::makeWrappingLabel(text, points, weight, secondary, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

// The model and the workspace are held by reference, so both must outlive the view.
DoneView::DoneView(Model& m, Workspace& workspace, const Model::Stage& stage, QString downloadsFolder, QWidget* parent)
    : QWidget(parent)
    , m_model(m)
    , m_workspace(workspace)
    , m_url(stage.url)
{
    setObjectName(u"doneView"_s);
    // Passing the view installs the layout at once; addTexts and addActions reach it through
    // layout(), so it must exist before they run.
    auto* column = new QVBoxLayout(this);
    column->setSpacing(columnSpacing);
    column->setContentsMargins(padding, padding, padding, padding);
    column->addStretch(1);
    addTexts(stage, downloadsFolder);
    column->addStretch(1);
    addActions();
}

void DoneView::addTexts(const Model::Stage& stage, const QString& downloadsFolder)
{
    QLabel* icon = ui::makeSymbolLabel(ui::Symbol::checkmarkCircleFill, iconSize, green(), this);
    icon->setObjectName(u"doneIcon"_s);
    layout()->addWidget(icon);
    // The alignment can only be set once the widget is in the layout, which otherwise does not
    // find it.
    layout()->setAlignment(icon, Qt::AlignHCenter);

    const bool inDownloads = isInDownloads(m_url, downloadsFolder);
    // A file saved outside a known Downloads folder changes this heading only; the line naming the
    // folder also needs downloadsFolder to be empty.
    const QString heading = inDownloads ? u"done.title"_s : u"done.saved"_s;
    QLabel* title = makeCentredLabel(L::t(heading), 24, QFont::DemiBold, false, this);
    title->setObjectName(u"doneTitle"_s);
    ui::setHeading(title);
    layout()->addWidget(title);

    QLabel* file = makeCentredLabel(m_url.fileName(), 13, QFont::Normal, true, this);
    QFont monospace = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The desktop's fixed font comes with its own size, so the size of the 13-point interface font
    // is copied onto it.
    monospace.setPointSizeF(ui::systemFont(13).pointSizeF());
    file->setFont(monospace);
    file->setObjectName(u"fileName"_s);
    layout()->addWidget(file);

    // Without a Downloads folder the save went into the home folder, which is then named.
    if (!inDownloads && downloadsFolder.isEmpty()) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(m_url.toLocalFile()).absolutePath());
        QLabel* home = makeCentredLabel(L::t(u"done.home"_s, { folder }), 14, QFont::Normal, false, this);
        home->setObjectName(u"doneHome"_s);
        layout()->addWidget(home);
    }

    QLabel* body
        = makeCentredLabel(L::t(u"done.body"_s, { GroupedCount()(stage.count) }), 14, QFont::Normal, true, this);
    body->setObjectName(u"doneBody"_s);
    layout()->addWidget(body);
    // Comes after both labels are made, so that the spoken name and description are the very texts
    // shown.
    ui::setScreen(this, title->text(), body->text());

    if (!stage.complete) {
        QLabel* incomplete = makeCentredLabel(L::t(u"done.incomplete"_s), 14, QFont::DemiBold, false, this);
        incomplete->setObjectName(u"doneIncomplete"_s);
        layout()->addWidget(incomplete);
    }
}

void DoneView::addActions()
{
    auto* upload = new BigButton(
        L::t(u"done.import"_s), true, [this] { importChat(); }, this);
    upload->setObjectName(u"importButton"_s);
    layout()->addWidget(upload);
    auto* finder = new BigButton(
        L::t(u"done.finder"_s), false, [this] { showFile(); }, this);
    finder->setObjectName(u"finderButton"_s);
    layout()->addWidget(finder);

    QPushButton* another = ui::makeLinkButton(L::t(u"done.another"_s), 14, this);
    another->setObjectName(u"anotherButton"_s);
    connect(another, &QPushButton::clicked, this, [this] { m_model.setStage({ Model::Stage::Case::list }); });
    layout()->addWidget(another);
    layout()->setAlignment(another, Qt::AlignHCenter);
    ui::onEscape(this, [this] { m_model.setStage({ Model::Stage::Case::list }); });
    // The pointer is captured by value because the local variable ends here, while the button
    // lives on as the view's child.
    ui::focusWhenShown(this, [upload] { return upload; });
}

void DoneView::importChat()
{
    // No result is checked in between, so the file is asked for whatever became of the site.
    m_workspace.open(QUrl(L::site()));
    showFile();
}

void DoneView::showFile()
{
    // The workspace takes a plain path, so the URL's file scheme is dropped here.
    m_workspace.showFile(m_url.toLocalFile());
}

}  // namespace quillo
