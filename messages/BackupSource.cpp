/*
 * Finds the messages database in a phone backup and copies it into a snapshot directory as
 * chat.db, with the phone's address book in a folder beside it when that can be had. For an
 * encrypted backup the order of calls matters: givePassword() only stores the password, check()
 * spends it on deriving the keys, and fill() opens the manifest with whatever keys are held by
 * then. The password, the keys and the last refusal are shared between calls under m_state, while
 * m_unlocking lets one derivation run at a time. books() later looks for the address book at the
 * path fill() gave it.
 */
#include "messages/BackupSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <utility>

#include <sys/stat.h>

#include "messages/KeyDerivation.h"

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

const QString homeDomain = u"HomeDomain"_s;
const QString messagesPath = u"Library/SMS/sms.db"_s;

MessagesError reasonOf(backup::Failure failure)
{
    using Failure = backup::Failure;
    switch (failure) {
    case Failure::noAccess:
        return MessagesError::noAccess;
    case Failure::notABackup:
        return MessagesError::notABackup;
    case Failure::unfinished:
        return MessagesError::unfinished;
    case Failure::needsPassword:
        return MessagesError::needsPassword;
    case Failure::wrongPassword:
        return MessagesError::wrongPassword;
    case Failure::damaged:
        return MessagesError::damaged;
    // The one failure that changes its name on the way: a copy that can't be written is reported
    // as a database that can't be opened.
    case Failure::writeFailed:
        return MessagesError::openFailed;
    case Failure::noRoom:
        return MessagesError::noRoom;
    }
    return MessagesError::damaged;
}

const QString phoneBookPath = u"Library/AddressBook/AddressBook.sqlitedb"_s;
const QString phoneBookFolder = u"contacts-phone"_s;
const QString phoneBookName = u"AddressBook.sqlitedb"_s;
// The empty suffix stands for the database itself and must stay first: listedFiles() then gives up
// before it looks for companions. SQLite finds the others by name, and the -wal file can hold
// committed rows the main file still lacks.
const QStringList companionSuffixes = { QString(), u"-wal"_s, u"-shm"_s };

using Listed = QList<std::pair<QString, backup::Manifest::Entry>>;

// A database and the companions the manifest lists, by what follows its name; empty when the
// manifest does not list the database itself.
Listed listedFiles(const backup::Manifest& manifest, const QString& domain, const QString& path)
{
    Listed listed;
    for (const QString& suffix : companionSuffixes) {
        if (std::optional<backup::Manifest::Entry> entry = manifest.find(domain, QString(path + suffix))) {
            listed.append({ suffix, std::move(*entry) });
        } else if (suffix.isEmpty()) {
            return {};
        }
    }
    return listed;
}

// More than any phone holds (the largest have 2 TB): a manifest that lists such files is lying.
constexpr std::uint64_t absurdBytes = std::uint64_t(1) << 44;

// What extracting `listed` writes, added without overflow to `bytes`; false past absurdBytes.
bool addBytesOf(const Listed& listed, std::uint64_t& bytes)
{
    for (const auto& entry : listed) {
        // A negative size counts as zero; cast directly, -1 would become the largest 64-bit
        // number.
        const auto size = std::uint64_t(std::max<qint64>(entry.second.size, 0));
        // Testing size first keeps the subtraction from wrapping below zero. With bytes at
        // absurdBytes - 10, a file of 10 still passes and brings the sum to exactly absurdBytes;
        // one of 11 is refused.
        if (size > absurdBytes || bytes > absurdBytes - size) {
            return false;
        }
        bytes += size;
    }
    return true;
}

// Stops at the first failure and leaves the files already written for the caller to deal with. An
// empty result means success, so a caller's `if` on it takes the failure branch.
std::optional<backup::Failure> extractAll(const backup::Manifest& manifest, const Listed& listed, const QString& target)
{
    for (const auto& [suffix, entry] : listed) {
        if (const std::optional<backup::Failure> failure = manifest.extract(entry, target + suffix)) {
            return failure;
        }
    }
    return std::nullopt;
}

// The phone's address book goes into a folder of its own beside chat.db. A book that cannot be
// extracted is left out whole, its folder with it: names are a help, never a reason to fail.
void extractPhoneBook(const backup::Manifest& manifest, const Listed& book, const SnapshotDirectory& snapshot)
{
    const QString folder = QDir(snapshot.path()).filePath(phoneBookFolder);
    if (book.isEmpty() || ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        return;
    }
    // True here means a failure. Removing the folder keeps books() from finding a database whose
    // companions are missing.
    if (extractAll(manifest, book, QDir(folder).filePath(phoneBookName))) {
        QDir(folder).removeRecursively();
    }
}

// sms.db and the phone's book are found by their domain and path, never by a computed file name
// alone; their companions only when the manifest lists them.
std::optional<MessagesError> extractHistory(const backup::Manifest& manifest, const SnapshotDirectory& snapshot)
{
    const Listed messages = listedFiles(manifest, homeDomain, messagesPath);
    if (messages.isEmpty()) {
        return MessagesError::noMessages;
    }
    // Looked up before anything is written, so that the room check below covers both databases in
    // one sum.
    const Listed book = listedFiles(manifest, homeDomain, phoneBookPath);
    std::uint64_t bytes = 0;
    if (!addBytesOf(messages, bytes) || !addBytesOf(book, bytes)) {
        return MessagesError::damaged;
    }
    if (!snapshot.hasRoomFor(bytes)) {
        return MessagesError::noRoom;
    }
    if (const std::optional<backup::Failure> failure
        = extractAll(manifest, messages, QDir(snapshot.path()).filePath(u"chat.db"_s))) {
        return reasonOf(*failure);
    }
    extractPhoneBook(manifest, book, snapshot);
    return std::nullopt;
}

}  // namespace

BackupSource::BackupSource(QString folder)
    : m_folder(std::move(folder))
{
}

// Replaces a password still waiting and clears the last refusal, so the next unlock() tries this
// one. Once the keys are there a password has no further use and is dropped.
void BackupSource::givePassword(QByteArrayView password)
{
    const std::lock_guard state(m_state);
    if (m_keys) {
        return;
    }
    m_password.emplace(password);
    m_refused.reset();
}

bool BackupSource::hasAccess() const
{
    const std::variant<QString, backup::Failure> located = backup::locate(m_folder);
    const auto* folder = std::get_if<QString>(&located);
    return folder != nullptr && backup::canRead(*folder);
}

std::optional<MessagesError> BackupSource::check(const std::shared_ptr<database::Interrupter>& interrupter) const
{
    const std::variant<QString, backup::Failure> located = backup::locate(m_folder);
    if (const auto* failure = std::get_if<backup::Failure>(&located)) {
        return reasonOf(*failure);
    }
    const QString& folder = std::get<QString>(located);
    const std::variant<backup::Info, backup::Failure> info = backup::readInfo(folder);
    if (const auto* failure = std::get_if<backup::Failure>(&info)) {
        return reasonOf(*failure);
    }
    return std::get<backup::Info>(info).encrypted ? unlock(folder, *interrupter) : std::nullopt;
}

// Holds m_unlocking throughout, so a second caller waits and then finds the first one's keys
// instead of deriving them again. m_state is held only before and after the slow derivation, which
// lets givePassword() get through meanwhile. Where both are held, m_unlocking is taken first.
std::optional<MessagesError> BackupSource::unlock(
    const QString& backupFolder, const database::Interrupter& interrupter) const
{
    const std::lock_guard unlocking(m_unlocking);
    std::optional<backup::SecretBytes> password;
    {
        const std::lock_guard state(m_state);
        if (m_keys) {
            return std::nullopt;
        }
        if (!m_password) {
            // A password is tried once. Without a new one, the earlier refusal is repeated at no
            // cost.
            return m_refused.value_or(MessagesError::needsPassword);
        }
        // The swap leaves m_password empty, so if it is set after the derivation, a newer password
        // has arrived.
        password.swap(m_password);
    }
    std::optional<Unlocked> abandonable = unlockAbandonably(backupFolder, std::move(*password), interrupter);
    password.reset();
    if (!abandonable) {
        return MessagesError::needsPassword;  // nobody waits for this answer
    }
    Unlocked& unlocked = *abandonable;
    const std::lock_guard state(m_state);
    if (auto* keys = std::get_if<std::shared_ptr<const backup::Keys>>(&unlocked)) {
        m_keys = std::move(*keys);
        // Also drops a password that came during the derivation, since the keys make it needless.
        m_password.reset();
        return std::nullopt;
    }
    const MessagesError refused = reasonOf(std::get<backup::Failure>(unlocked));
    // If B is given while A is being tried, A's refusal goes back to this caller but isn't kept,
    // and the next call tries B.
    if (!m_password) {  // unless a newer password came meanwhile, this one's answer stands
        m_refused = refused;
    }
    return refused;
}

std::optional<MessagesError> BackupSource::fill(
    const SnapshotDirectory& snapshot, const std::shared_ptr<database::Interrupter>& interrupter) const
{
    const std::variant<QString, backup::Failure> located = backup::locate(m_folder);
    if (const auto* failure = std::get_if<backup::Failure>(&located)) {
        return reasonOf(*failure);
    }
    // Stays null unless an unlock has succeeded, as with a backup that isn't encrypted. Copying
    // the pointer under the lock keeps the keys alive without holding m_state during the
    // extraction.
    std::shared_ptr<const backup::Keys> keys;
    {
        const std::lock_guard state(m_state);
        keys = m_keys;
    }
    // The Manifest.db copy (or plaintext) lives beside chat.db, private like it; its plaintext is
    // never larger than the stored file.
    if (!snapshot.hasRoomFor(
            std::uint64_t(QFileInfo(QDir(std::get<QString>(located)).filePath(u"Manifest.db"_s)).size()))) {
        return MessagesError::noRoom;
    }
    const QString work = QDir(snapshot.path()).filePath(u"backup"_s);
    // mkdir also fails when the folder exists, so a second fill() into the same snapshot directory
    // ends here.
    if (::mkdir(QFile::encodeName(work).constData(), 0700) != 0) {
        return MessagesError::openFailed;
    }
    std::variant<std::unique_ptr<backup::Manifest>, backup::Failure> manifest
        = backup::Manifest::open(std::get<QString>(located), std::move(keys), work, interrupter);
    if (const auto* failure = std::get_if<backup::Failure>(&manifest)) {
        return reasonOf(*failure);
    }
    return extractHistory(*std::get<std::unique_ptr<backup::Manifest>>(manifest), snapshot);
}

HistoryBooks BackupSource::books(const QString& snapshotDirectory) const
{
    const QString book = QDir(snapshotDirectory).filePath(phoneBookFolder + u'/' + phoneBookName);
    // An empty directory must be refused explicitly, because QDir would resolve it against the
    // working directory. A missing file is normal: fill() leaves none when the backup has no
    // address book or its extraction failed.
    if (snapshotDirectory.isEmpty() || !QFileInfo(book).isFile()) {
        return {};
    }
    return { {}, { book } };
}

// Gives code outside this unit the same mapping that check() and fill() use.
MessagesError backupFailureReason(backup::Failure failure)
{
    return reasonOf(failure);
}

}  // namespace quillo
