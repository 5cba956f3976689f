#include "ui/BackupList.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPixmap>

#include <algorithm>

#include "l10n/L10n.h"
#include "messages/Messages.h"
#include "model/FailureText.h"
#include "model/Model.h"
#include "ui/ConversationDelegate.h"
#include "ui/FocusRing.h"
#include "ui/Icons.h"
#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;

namespace quillo::ui {

namespace {

constexpr int lockSize = 16;
constexpr int rowPadding = 6;
// Rows shown without scrolling; more scroll within the list.
constexpr int visibleRows = 3;

}  // namespace

QString backupTitle(const backup::Info& info, const MediumDate& dates)
{
    return info.deviceName + u" · "_s + dates(info.date);
}

BackupList::BackupList(Model& m, QWidget* parent)
    : QListWidget(parent)
    , m_model(m)
{
    setObjectName(u"backupList"_s);
    setAccessibleName(L::t(u"access.backups"_s));
    setFont(systemFont(14));
    setIconSize(QSize(lockSize, lockSize));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLayoutDirection(Qt::LeftToRight);
    setSpacing(0);
    setWordWrap(true);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setCursor(Qt::PointingHandCursor);
    // The row under the pointer is tinted and the current one framed, as choices are.
    setStyleSheet(u"QListWidget::item { padding: %1px 4px; border: 1px solid transparent; border-radius: 6px; }"
                  " QListWidget::item:hover:enabled { background: %2; }"
                  " QListWidget::item:focus { border-color: palette(highlight); }"_s.arg(rowPadding)
                      .arg(withOpacity(blue(), 0.16).name(QColor::HexArgb)));
    // The selection's fill keeps the selected row's text and lock readable, as the conversations' does.
    QPalette colours = palette();
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        colours.setColor(group, QPalette::Highlight, ConversationDelegate::selectionFill(colours, group));
    }
    setPalette(colours);
    setItemDelegate(new FocusRingDelegate(this));
    connect(this, &QListWidget::itemClicked, this, [this](const QListWidgetItem* item) { open(item); });
    connect(this, &QListWidget::itemActivated, this, [this](const QListWidgetItem* item) { open(item); });
}

void BackupList::showFound()
{
    const QListWidgetItem* current = currentItem();
    const QString keep = current != nullptr ? current->data(folderRole).toString() : QString();
    const bool hadCurrent = current != nullptr;
    const bool wasSelected = hadCurrent && current->isSelected();
    clear();
    // Rows without the lock keep its room, so that every name starts at the same place.
    QPixmap blank(QSize(lockSize, lockSize) * devicePixelRatioF());
    blank.setDevicePixelRatio(devicePixelRatioF());
    blank.fill(Qt::transparent);
    const QIcon none(blank);
    const bool liveOpen = m_model.store() && !m_model.readsBackup();
    if (m_model.liveFolderFound()) {
        addRow(none, L::t(u"access.live"_s), L::t(u"access.live"_s), liveOpen);
    }
    const QIcon lock = lockIcon();
    const QString openPath = m_model.openBackup() ? m_model.openBackup()->path : QString();
    for (const backup::Info& found : m_model.backups()) {
        QString spoken = found.deviceName + u", "_s + m_dates(found.date);
        if (found.encrypted) {
            spoken += u", "_s + L::t(u"access.encrypted"_s);
        }
        QListWidgetItem* item = addRow(found.encrypted ? lock : none, backupTitle(found, m_dates), spoken,
            m_model.store() && found.path == openPath);
        item->setData(folderRole, found.path);
        item->setToolTip(found.path);
    }
    addUnreadable();
    const int row = hadCurrent ? rowOf(keep) : chosenRow();
    if (row >= 0) {
        const bool select = !hadCurrent || wasSelected;
        setCurrentRow(row, select ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
    }
    updateGeometry();
}

QListWidgetItem* BackupList::addRow(const QIcon& icon, const QString& text, const QString& spoken, bool open)
{
    const QString current = u" · "_s + L::t(u"access.current"_s);
    auto* item = new QListWidgetItem(icon, open ? text + current : text, this);
    item->setData(Qt::AccessibleTextRole, open ? spoken + u", "_s + L::t(u"access.current"_s) : spoken);
    item->setData(openRole, open);
    if (open) {
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        item->setFont(bold);
    }
    return item;
}

// A folder that holds no backup that can be read is told, dimmed, and never opened.
void BackupList::addUnreadable()
{
    for (const UnreadableBackup& folder : m_model.unreadableBackups()) {
        const QString text = QFileInfo(folder.path).fileName() + u" · "_s + L::t(failureKey(folder.reason));
        auto* item = new QListWidgetItem(text, this);
        item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        // Dimmed as secondary text is, which stays readable, not as a disabled control.
        item->setForeground(secondaryText(*this));
        item->setData(Qt::AccessibleTextRole, text);
        item->setToolTip(folder.path);
        item->setData(folderRole, folder.path);
    }
}

// The lock in blue, deepened where the list's colour needs it, and in the selection's text colour
// on a selected row, so that it stands apart from the row in every state.
QIcon BackupList::lockIcon() const
{
    const QPalette& colours = palette();
    const QColor base = colours.color(QPalette::Base);
    const QColor plain = readableOn(blue(), base, colours.color(QPalette::Text), distinctContrast);
    const QColor highlight = colours.color(QPalette::Highlight);
    const QColor onHighlight = colours.color(QPalette::HighlightedText);
    const QColor away = onHighlight.lightnessF() > 0.5f ? QColor(Qt::white) : QColor(Qt::black);
    const QColor selected = readableOn(onHighlight, highlight, away, distinctContrast);
    QIcon lock(symbolPixmap(Symbol::lockShield, lockSize, plain, devicePixelRatioF()));
    lock.addPixmap(symbolPixmap(Symbol::lockShield, lockSize, selected, devicePixelRatioF()), QIcon::Selected);
    return lock;
}

int BackupList::chosenRow() const
{
    return m_model.readsBackup() ? rowOf(m_model.backupFolder()) : -1;
}

// The row of the backup in `folder`, or of the live folder when `folder` is empty; -1 when none is.
int BackupList::rowOf(const QString& folder) const
{
    const QString wanted = folder.isEmpty() ? folder : QDir::cleanPath(folder);
    for (int row = 0; row < count(); ++row) {
        const QString path = item(row)->data(folderRole).toString();
        if ((path.isEmpty() ? path : QDir::cleanPath(path)) == wanted) {
            return row;
        }
    }
    return -1;
}

QSize BackupList::sizeHint() const
{
    int height = count() > 0 ? 0 : fontMetrics().height() + 2 * rowPadding;
    for (int row = 0; row < std::min(count(), visibleRows); ++row) {
        // Once laid out, a wrapped row is as tall as its lines; its hint knows one line only.
        const int laidOut = visualItemRect(item(row)).height();
        height += laidOut > 0 ? laidOut : sizeHintForRow(row);
    }
    return { QListWidget::sizeHint().width(), height + 2 * frameWidth() };
}

QSize BackupList::minimumSizeHint() const
{
    return sizeHint();
}

void BackupList::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    // Wrapped rows take more lines in a narrower list: its height follows, after this resize.
    QMetaObject::invokeMethod(this, &BackupList::updateGeometry, Qt::QueuedConnection);
}

void BackupList::open(const QListWidgetItem* item)
{
    if (!item->flags().testFlag(Qt::ItemIsEnabled)) {
        return;
    }
    if (item->data(openRole).toBool()) {
        m_model.setStage({ Model::Stage::Case::list });
        return;
    }
    const QString folder = item->data(folderRole).toString();
    if (folder.isEmpty()) {
        m_model.readLiveFolder();
    } else {
        m_model.readBackup(folder);
    }
    m_model.start();
}

}  // namespace quillo::ui
