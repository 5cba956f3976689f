#include "ui/BackupList.h"

#include <QDateTime>
#include <QPixmap>

#include <algorithm>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "l10n/L10n.h"
#include "messages/Icu.h"
#include "messages/Messages.h"
#include "model/Model.h"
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
    connect(this, &QListWidget::itemClicked, this, [this](const QListWidgetItem* item) { open(item); });
    connect(this, &QListWidget::itemActivated, this, [this](const QListWidgetItem* item) { open(item); });
}

BackupList::~BackupList() = default;

void BackupList::showFound()
{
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
    const QIcon lock(symbolPixmap(Symbol::lockShield, lockSize, blue(), devicePixelRatioF()));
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
    updateGeometry();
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
