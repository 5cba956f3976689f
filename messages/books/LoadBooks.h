#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "messages/AddressBook.h"
#include "messages/HistorySource.h"

namespace quillo {

// The Mac's Contacts databases copied into `home` beside its Library/Messages: the top one, then
// the one of each account under Sources, in byte order of the folder names. Only those present.
QStringList macAddressBookFiles(const QString& home);

// What one load reads names from, in the order their contacts are delivered (a later one wins):
// `desktop`, then the books of `history` (the Mac's beside the live folder, or the phone's of a
// backup), then `files`. The history's books are read from copies in folders of their own inside
// `snapshotDirectory`, the load's private snapshot that `history` filled; without one they are
// not read; `interrupter`, the load's, stops their reads. Made on the load's task, for that load.
std::shared_ptr<const AddressBook> booksOfLoad(std::shared_ptr<const AddressBook> desktop, const HistorySource& history,
    const QString& snapshotDirectory, const QList<std::shared_ptr<const AddressBook>>& files,
    const std::shared_ptr<database::Interrupter>& interrupter = nullptr);

}  // namespace quillo
