#pragma once

#include <memory>

#include <QListWidget>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

namespace quillo {

class Model;

namespace ui {

// The histories the model found, one row each: the live Messages folder when it can be read, then
// the iPhone backups, newest first, with the device's name, the backup's medium date and a lock on
// encrypted ones. A click, or Return on a row, opens that history and loads it.
class BackupList : public QListWidget
{
    Q_OBJECT

public:
    static constexpr int folderRole = Qt::UserRole;  // the backup folder; empty for the live folder

    explicit BackupList(Model& m, QWidget* parent = nullptr);
    ~BackupList() override;

    // Fills the rows from the model's last findings. The current row stays on the history it was
    // on; without one, it is the row of the backup chosen last, if listed.
    void showFound();
    // The row of the backup chosen last, or -1.
    int chosenRow() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void open(const QListWidgetItem* item);
    int rowOf(const QString& folder) const;
    QIcon lockIcon() const;
    QString date(double time) const;

    Model& m_model;
    std::unique_ptr<icu::DateFormat> m_dates;
};

}  // namespace ui
}  // namespace quillo
