#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "messages/HistorySource.h"
#include "messages/backup/Backup.h"
#include "messages/backup/SecretBytes.h"

namespace quillo {

// An iPhone backup as a history: its sms.db and the companions its Manifest.db lists are copied,
// or decrypted, into the snapshot directory as chat.db, chat.db-wal and chat.db-shm, and the
// phone's address book, when listed, with its companions into the folder "contacts-phone" there.
// The backup folder itself is only ever read.
//
// An encrypted backup's class keys are derived from the password on the first load that needs
// them, at most once however many loads run at once, and kept for the source's whole life; the
// password itself is held only until then, in memory of its own that is wiped as soon as the
// attempt is over. The password is never written anywhere.
// Why a history that is a backup failing with `failure` cannot be read.
MessagesError backupFailureReason(backup::Failure failure);

class BackupSource final : public HistorySource
{
public:
    // `folder` is a backup folder, or a folder holding exactly one.
    explicit BackupSource(QString folder);

    // Main thread. Copies `password` (the caller wipes its own buffer) for the next load that
    // needs it; a password that does not open the backup is refused until another one is given.
    // Ignored once the keys exist.
    void givePassword(QByteArrayView password);

    // Manifest.plist and Manifest.db open for reading; no plist is parsed, nothing is decrypted.
    bool hasAccess() const override;
    // Nothing grants access to a backup later: a load tells why it cannot be read.
    bool awaitsAccess() const override { return false; }
    // The backup's plists, and for an encrypted one its keys. Slow the first time (the key
    // derivation), so never on the main thread. An interrupted load abandons the derivation; the
    // password is then gone with it.
    std::optional<MessagesError> check(const std::shared_ptr<database::Interrupter>& interrupter) const override;
    // A book that is missing, or that cannot be extracted, fails nothing: the history has none.
    std::optional<MessagesError> fill(
        const SnapshotDirectory& snapshot, const std::shared_ptr<database::Interrupter>& interrupter) const override;
    // The backup's sms.db, one of its files, is what is wrong.
    MessagesError refusedCopy() const override { return MessagesError::damaged; }
    // The phone's book that fill() extracted, if any.
    HistoryBooks books(const QString& snapshotDirectory) const override;

private:
    std::optional<MessagesError> unlock(const QString& backupFolder, const database::Interrupter& interrupter) const;

    const QString m_folder;
    // Held by the one task that derives the keys, so that another waits for its keys instead of
    // deriving them again. Never taken on the main thread.
    mutable std::mutex m_unlocking;
    // Guards the three below; held only briefly, also on the main thread.
    mutable std::mutex m_state;
    mutable std::optional<backup::SecretBytes> m_password;  // given, not yet tried
    mutable std::shared_ptr<const backup::Keys> m_keys;  // null until derived; then for good
    mutable std::optional<MessagesError> m_refused;  // why the last password tried did not open the backup
};

}  // namespace quillo
