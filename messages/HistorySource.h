#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "messages/Messages.h"
#include "messages/SnapshotDirectory.h"
#include "messages/database/Interrupter.h"

namespace quillo {

// The address books a history brings along, for the reader of a load's names.
struct HistoryBooks
{
    // A home folder whose "Library/Application Support/AddressBook" may hold a Mac's Contacts
    // databases: originals, copied before they are read. Empty for none.
    QString macHome;
    // Phone address books (AddressBook.sqlitedb) that fill() put into the snapshot directory, each
    // in a folder of its own: private copies already, read where they lie.
    QStringList phoneBooks;
};

// Where a store's history comes from: the live Messages folder, or an iPhone backup. A source
// puts chat.db, and the companions it has, into a new store's snapshot directory; after that
// nothing knows which source it was. A source may serve several loads at once, on their
// background tasks; hasAccess() is the main thread's cheap test.
class HistorySource
{
public:
    virtual ~HistorySource() = default;

    // True when the history can be opened for reading. Opens and closes a file or two, parses
    // nothing: cheap enough for the main thread.
    virtual bool hasAccess() const = 0;

    // True when missing access may come by itself later (a permission the user grants), so the
    // model waits for it; otherwise a load finds out and tells why the history cannot be read.
    virtual bool awaitsAccess() const = 0;

    // Runs before the snapshot directory is made; answers why the history cannot be read, if so.
    // Once `interrupter` interrupts the load, it gives up as soon as it can, with any answer.
    virtual std::optional<MessagesError> check(const std::shared_ptr<database::Interrupter>& interrupter) const = 0;

    // Puts chat.db (and chat.db-wal, chat.db-shm when the history has them) into `snapshot`, a
    // private directory of the new store's, once it is sure the copies leave the file system its
    // margin (SnapshotDirectory::hasRoomFor). Interrupted as check() is.
    virtual std::optional<MessagesError> fill(
        const SnapshotDirectory& snapshot, const std::shared_ptr<database::Interrupter>& interrupter) const = 0;

    // What a copy that fill() made answers when it does not open as a history of Messages: no
    // database, no schema, or a view or a virtual table in the place of a table the store reads.
    virtual MessagesError refusedCopy() const = 0;

    // The history's own address books, for `snapshotDirectory`, one that fill() filled.
    virtual HistoryBooks books(const QString& snapshotDirectory) const = 0;
};

// The live "Library/Messages/chat.db" under the home directory, copied whole with its companions.
std::shared_ptr<const HistorySource> liveFolder();

}  // namespace quillo
