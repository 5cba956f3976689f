#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <variant>

#include "messages/backup/Backup.h"
#include "messages/backup/SecretBytes.h"
#include "messages/database/Interrupter.h"

namespace quillo {

using Unlocked = std::variant<std::shared_ptr<const backup::Keys>, backup::Failure>;

// Unlocks the backup in `backupFolder` with `password` (backup::unlock) on a thread of its own,
// and waits for it until `interrupter` interrupts the load. An interrupted load answers nothing at
// once and abandons the derivation, which nothing can stop part-way: its thread runs on until it
// ends, then wipes the password and drops the keys; nobody waits for it.
std::optional<Unlocked> unlockAbandonably(
    const QString& backupFolder, backup::SecretBytes password, const database::Interrupter& interrupter);

// Whether a derivation is still running; once no load is left to wait for it, it is an abandoned
// one, and the process ends without running its exit-time destructors, which would pull the
// cryptographic library from under it.
bool derivationsRunning();

}  // namespace quillo
