/*
 * Asks for a folder in a modal dialog, and only when one is picked makes it the model's source and
 * loads it; cancelling leaves the model untouched.
 */
#include "ui/BackupChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "l10n/L10n.h"
#include "messages/backup/Backup.h"
#include "model/Model.h"

using namespace Qt::StringLiterals;

namespace quillo::ui {

void chooseBackup(Model& m, QWidget* parent)
{
    const QString backups = backup::backupsFolder(QDir::homePath());
    const QString start = QFileInfo(backups).isDir() ? backups : QDir::homePath();
    const QString folder = QFileDialog::getExistingDirectory(parent, L::t(u"access.choose"_s), start);
    if (folder.isEmpty()) {
        return;
    }
    // The source must be set first, since start() takes no folder.
    m.readBackup(folder);
    m.start();
}

}  // namespace quillo::ui
