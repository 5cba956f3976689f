/*
 * Looks for iPhone backups under the user's home folder and writes what it finds to standard
 * output, as a table or as a JSON array. Either form is built whole as one string before anything
 * is written. The exit code depends only on whether that write succeeded, so finding no backups
 * still counts as success.
 */
#include "cli/BackupsCommand.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/ExitCode.h"
#include "cli/IsoTime.h"
#include "cli/LocaleFormat.h"
#include "cli/Output.h"
#include "cli/Table.h"
#include "messages/backup/Backup.h"

using namespace Qt::StringLiterals;

namespace quillo::cli {

namespace {

QString json(const QList<backup::Info>& backups)
{
    QJsonArray array;
    for (const backup::Info& info : backups) {
        array.append(QJsonObject {
            { u"path"_s, info.path },
            { u"deviceName"_s, info.deviceName },
            { u"productVersion"_s, info.productVersion },
            { u"date"_s, isoUtc(info.date) },
            { u"encrypted"_s, info.encrypted },
        });
    }
    // Compact JSON has no line end of its own, so one is added: an empty list comes out as "[]"
    // and a line feed.
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)) + u'\n';
}

// Device name, iOS version, date of the backup, whether it is encrypted, folder.
QString table(const QList<backup::Info>& backups)
{
    using Align = Table::Align;
    Table rows({ Align::left, Align::left, Align::left, Align::left, Align::left });
    for (const backup::Info& info : backups) {
        rows.addRow({ info.deviceName, info.productVersion, mediumDate(info.date),
            info.encrypted ? u"encrypted"_s : QString(), info.path });
    }
    return rows.text();
}

}  // namespace

int listBackups(bool asJson)
{
    const QList<backup::Info> backups = backup::findBackups(backup::backupsFolder(QDir::homePath()));
    return writeOut(asJson ? json(backups) : table(backups)) ? exitCode::success : exitCode::failure;
}

}  // namespace quillo::cli
