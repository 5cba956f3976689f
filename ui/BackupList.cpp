#include "ui/BackupList.h"

#include <QDateTime>
#include <QDir>
#include <QPixmap>

#include <algorithm>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "l10n/L10n.h"
#include "messages/Icu.h"
#include "messages/Messages.h"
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
constexpr double millisecondsPerSecond = 1000;

}  // namespace

BackupList::BackupList(Model& m, QWidget* parent)
    : QListWidget(parent)
    , m_model(m)
    , m_dates(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale::getDefault()))
{
    setObjectName(u"backupList"_s);
    setAccessibleName(L::t(u"access.backups"_s));
    setFont(systemFont(14));
    setIconSize(QSize(lockSize, lockSize));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLayoutDirection(Qt::LeftToRight);
    setSpacing(0);
    setStyleSheet(u"QListWidget::item { padding: %1px 4px; }"_s.arg(rowPadding));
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

BackupList::~BackupList() = default;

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
    if (m_model.liveFolderFound()) {
        auto* item = new QListWidgetItem(none, L::t(u"access.live"_s), this);
        item->setData(Qt::AccessibleTextRole, item->text());
    }
    const QIcon lock = lockIcon();
    for (const backup::Info& found : m_model.backups()) {
        const QString when = date(found.date);
        auto* item = new QListWidgetItem(none, found.deviceName + u" · "_s + when, this);
        item->setData(folderRole, found.path);
        QString spoken = found.deviceName + u", "_s + when;
        if (found.encrypted) {
            item->setIcon(lock);
            spoken += u", "_s + L::t(u"access.encrypted"_s);
        }
        item->setData(Qt::AccessibleTextRole, spoken);
        item->setToolTip(found.path);
    }
    const int row = hadCurrent ? rowOf(keep) : chosenRow();
    if (row >= 0) {
        const bool select = !hadCurrent || wasSelected;
        setCurrentRow(row, select ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
    }
    updateGeometry();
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
    const int rows = std::clamp(count(), 1, visibleRows);
    const int row = count() > 0 ? sizeHintForRow(0) : fontMetrics().height() + 2 * rowPadding;
    return { QListWidget::sizeHint().width(), rows * row + 2 * frameWidth() };
}

QSize BackupList::minimumSizeHint() const
{
    return sizeHint();
}

void BackupList::open(const QListWidgetItem* item)
{
    const QString folder = item->data(folderRole).toString();
    if (folder.isEmpty()) {
        m_model.readLiveFolder();
    } else {
        m_model.readBackup(folder);
    }
    m_model.start();
}

QString BackupList::date(double time) const
{
    const double unixMilliseconds = (time + static_cast<double>(referenceDateUnixSeconds)) * millisecondsPerSecond;
    if (!m_dates) {
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unixMilliseconds)).date().toString(Qt::ISODate);
    }
    icu::UnicodeString text;
    m_dates->format(unixMilliseconds, text);
    return icuText::fromIcu(text);
}

}  // namespace quillo::ui
