/*
 * Turns a backup's manifest and a password into the class keys. The manifest yields the key bag,
 * the password is stretched into one wrapping key, and that key opens the bag's wrapped class
 * keys. How many of them open tells a wrong password from a damaged bag. A backup not marked as
 * encrypted gets an empty key set without the password being looked at.
 */
#include "messages/backup/Backup.h"
#include "messages/backup/Crypto.h"
#include "messages/backup/Files.h"
#include "messages/backup/KeyBag.h"
#include "messages/backup/Keys.h"
#include "messages/backup/Plist.h"

namespace quillo::backup {

namespace {

// Tested as a bit, not as a whole value: a wrap of 2 or 3 passes, a wrap of 1 is skipped.
constexpr quint32 passcodeWrapped = 2;

// The key that wraps the class keys: the HMAC-SHA-256 round over DPSL and DPIC when the bag has
// them, then the HMAC-SHA-1 round over SALT and ITER.
std::optional<SecretBytes> passcodeKey(const KeyBag& bag, QByteArrayView password)
{
    // Held in SecretBytes so that this copy is wiped on every return path.
    const SecretBytes copy(password);
    if (!bag.dpic) {
        return derive(Digest::sha1, copy.view(), bag.salt, bag.iterations);
    }
    // Here dpsl is read on the strength of dpic alone, so a bag must carry both whenever it
    // carries dpic.
    const auto first = derive(Digest::sha256, copy.view(), *bag.dpsl, *bag.dpic);
    if (!first) {
        return std::nullopt;
    }
    return derive(Digest::sha1, first->view(), bag.salt, bag.iterations);
}

std::variant<std::shared_ptr<const Keys>, Failure> unwrapClasses(const KeyBag& bag, const SecretBytes& key)
{
    std::map<quint32, SecretBytes> classKeys;
    bool failed = false;
    for (const ClassRecord& record : bag.classes) {
        if ((record.wrap & passcodeWrapped) == 0) {
            continue;
        }
        auto classKey = unwrapKey(key, record.wrappedKey);
        if (!classKey) {
            // The loop goes on after a failure, because the verdict below depends on whether any
            // other record opens.
            failed = true;
            continue;
        }
        classKeys.emplace(record.protectionClass, std::move(*classKey));
    }
    // Every class fails together under a wrong password; one failing alone is a damaged record.
    if (classKeys.empty()) {
        // With nothing unwrapped and no failure, the bag had no record with the passcode bit,
        // which no password could mend.
        return failed ? Failure::wrongPassword : Failure::damaged;
    }
    // If two of three records open, the password was right, so the third is damaged and the
    // partial set is discarded.
    if (failed) {
        return Failure::damaged;
    }
    return std::make_shared<const Keys>(std::move(classKeys));
}

}  // namespace

std::variant<std::shared_ptr<const Keys>, Failure> unlock(const QString& backupFolder, QByteArrayView password)
{
    auto read = readPlist(backupFolder, manifestPlistName, manifestPlistBounds);
    if (const auto* failure = std::get_if<Failure>(&read)) {
        return *failure;
    }
    const Plist manifest = std::move(std::get<Plist>(read));
    // A missing or non-boolean entry counts as not encrypted.
    if (!dictBool(manifest.get(), "IsEncrypted").value_or(false)) {
        return std::make_shared<const Keys>(std::map<quint32, SecretBytes>());
    }
    const auto bagBytes = dictData(manifest.get(), "BackupKeyBag");
    const auto bag = bagBytes ? parseKeyBag(*bagBytes) : std::nullopt;
    if (!bag) {
        return Failure::damaged;
    }
    const auto key = passcodeKey(*bag, password);
    if (!key) {
        return Failure::damaged;
    }
    return unwrapClasses(*bag, *key);
}

}  // namespace quillo::backup
