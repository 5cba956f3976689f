#pragma once

#include <QListWidget>

#include "messages/MediumDate.h"

namespace quillo {

class Model;

namespace backup {
struct Info;
}

namespace ui {

// A backup as its row and the password screen name it: the device's name and the backup's date
// as `dates` writes it.
QString backupTitle(const backup::Info& info, const MediumDate& dates);

// The histories the model found, one row each: the live Messages folder when it can be read, then
// the iPhone backups, newest first, with the device's name, the backup's medium date and a lock on
// encrypted ones, then the folders there that hold no backup that can be read, dimmed, with why.
// Rows are choices: the one under the pointer and the current one show, and a click, or Return on
// a row, opens that history and loads it; a dimmed row opens nothing. The history open is marked,
// and its row goes back to its conversations.
class BackupList : public QListWidget
{
    Q_OBJECT

public:
    static constexpr int folderRole = Qt::UserRole;  // the backup folder; empty for the live folder
    static constexpr int openRole = Qt::UserRole + 1;  // true on the row of the history open

    explicit BackupList(Model& m, QWidget* parent = nullptr);

    // Fills the rows from the model's last findings. The current row stays on the history it was
    // on; without one, it is the row of the backup chosen last, if listed.
    void showFound();
    // The row of the backup chosen last, or -1.
    int chosenRow() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QListWidgetItem* addRow(const QIcon& icon, const QString& text, const QString& spoken, bool open);
    void addUnreadable();
    void open(const QListWidgetItem* item);
    int rowOf(const QString& folder) const;
    QIcon lockIcon() const;

    Model& m_model;
    // The rows' dates, in the locale of the time the list was made.
    const MediumDate m_dates;
};

}  // namespace ui
}  // namespace quillo
