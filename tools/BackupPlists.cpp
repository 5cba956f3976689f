/*
 * Builds the property lists of a backup with libplist, and the key bag inside one of them.
 * fileArchive stands alone and gives the record that BackupWriter stores for each file or
 * directory. writePlists runs at the end of BackupWriter::finish, calls keyBag if the backup is
 * encrypted, and writes Info.plist, Manifest.plist and Status.plist. Random values come from
 * generators seeded by the options, so the order of draws decides the bytes written.
 */
#include "tools/BackupPlists.h"

#include <stdexcept>

#include <QFile>
#include <QtEndian>
#include <plist/plist.h>

#include "tools/BackupCrypto.h"
#include "tools/BackupWriter.h"
#include "tools/Random.h"

namespace quillo::tools {

namespace {

// Values of a class's WRAP record: a class marked 2 is wrapped under the password's key, one
// marked 1 is not.
constexpr quint32 passcodeWrap = 2;
constexpr quint32 deviceOnlyWrap = 1;
// The one class written with KTYP 1 and a PBKY record.
constexpr quint32 asymmetricClass = 2;
// Has to match classCount in BackupWriter.cpp: keyBag adds a class numbered one higher, which must
// not collide with a real one.
constexpr quint32 lastClass = 11;

// Owns a root node and, through it, all nodes attached below. Attached nodes must not be freed
// separately, and a Tree must not be copied, or the root would be freed twice.
struct Tree
{
    plist_t node;
    ~Tree() { plist_free(node); }
};

// The buffer belongs to libplist, so its bytes are copied out before the free function of the same
// format releases it.
QByteArray serialised(plist_t root, bool xml)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    xml ? plist_to_xml(root, &bytes, &length) : plist_to_bin(root, &bytes, &length);
    QByteArray result(bytes, static_cast<qsizetype>(length));
    xml ? plist_to_xml_free(bytes) : plist_to_bin_free(bytes);
    return result;
}

// The dictionary takes ownership of `value`, so callers can pass a new node straight in.
void set(plist_t dict, const char* key, plist_t value)
{
    plist_dict_set_item(dict, key, value);
}

// libplist copies the characters, so the temporary UTF-8 may go. It reads up to the first zero
// byte.
plist_t text(const QString& value)
{
    return plist_new_string(value.toUtf8().constData());
}

plist_t data(const QByteArray& value)
{
    return plist_new_data(value.constData(), static_cast<uint64_t>(value.size()));
}

// Property list dates count from 2001, as the callers' dates do. The fraction is dropped: 12.9 is
// stored as 12.
plist_t date(double seconds)
{
    return plist_new_date(static_cast<int32_t>(seconds), 0);
}

// Describes a class as a keyed archive does; `classes` goes from the class itself up to its root
// class.
plist_t classOf(const char* name, std::initializer_list<const char*> classes)
{
    plist_t entry = plist_new_dict();
    set(entry, "$classname", plist_new_string(name));
    plist_t list = plist_new_array();
    for (const char* each : classes) {
        plist_array_append_item(list, plist_new_string(each));
    }
    set(entry, "$classes", list);
    return entry;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write a backup plist");
    }
}

// A record is a four-character tag, the value's length as four big-endian bytes, then the value.
// ITER with 10000 becomes "ITER", 00 00 00 04, 00 00 27 10.
void appendRecord(QByteArray& bag, const char* tag, const QByteArray& value)
{
    char length[4];
    qToBigEndian(static_cast<quint32>(value.size()), length);
    bag.append(tag, 4).append(length, 4).append(value);
}

QByteArray integer(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// One class record: its key wrapped under the password's key, with the given fault.
void appendClass(QByteArray& bag, Random& random, quint32 protectionClass, const QByteArray& wrapped, BagDamage damage)
{
    // The bag is a flat run of records, so this UUID is all that marks where a new class begins.
    appendRecord(bag, "UUID", randomBytes(random, 16));
    // With this fault class 6 keeps its other records and lacks only its number.
    if (!(damage == BagDamage::classWithoutClas && protectionClass == 6)) {
        appendRecord(bag, "CLAS", integer(protectionClass));
    }
    appendRecord(bag, "WRAP", integer(passcodeWrap));
    appendRecord(bag, "KTYP", integer(protectionClass == asymmetricClass ? 1 : 0));
    // A proper wrapped key has 40 bytes; class 5 gets 32 here, under a correct length field.
    const bool shortKey = damage == BagDamage::shortWrappedKey && protectionClass == 5;
    appendRecord(bag, "WPKY", shortKey ? randomBytes(random, 32) : wrapped);
    if (protectionClass == asymmetricClass) {
        // Random filler, unrelated to the class key wrapped above.
        appendRecord(bag, "PBKY", randomBytes(random, 32));
    }
}

// Info.plist, in XML as iTunes and idevicebackup2 write it.
QByteArray infoPlist(const BackupOptions& options, const QString& udid, Random& random)
{
    // The same `udid` goes in twice, once as drawn in lower-case hex and once in upper case.
    Tree info { plist_new_dict() };
    set(info.node, "Build Version", plist_new_string("21F90"));
    set(info.node, "Device Name", text(options.deviceName));
    set(info.node, "Display Name", text(options.deviceName));
    set(info.node, "GUID", text(QString::fromLatin1(randomBytes(random, 16).toHex().toUpper())));
    set(info.node, "Last Backup Date", date(options.date));
    set(info.node, "Product Name", plist_new_string("iPhone 15"));
    set(info.node, "Product Type", plist_new_string("iPhone15,4"));
    set(info.node, "Product Version", text(options.productVersion));
    set(info.node, "Serial Number", plist_new_string("F2LZK0QXN72J"));
    set(info.node, "Target Identifier", text(udid));
    set(info.node, "Target Type", plist_new_string("Device"));
    set(info.node, "Unique Identifier", text(udid.toUpper()));
    return serialised(info.node, true);
}

// Draws its UUID from the generator that already gave the device identifier and the GUID, so an
// extra draw before it changes it.
QByteArray statusPlist(const BackupOptions& options, Random& random)
{
    Tree status { plist_new_dict() };
    set(status.node, "IsFullBackup", plist_new_bool(0));
    set(status.node, "Version", plist_new_string("3.3"));
    set(status.node, "BackupState", plist_new_string("new"));
    set(status.node, "Date", date(options.date));
    set(status.node, "UUID", text(QString::fromLatin1(randomBytes(random, 16).toHex().toUpper())));
    set(status.node, "SnapshotState", text(options.snapshotState));
    return serialised(status.node, false);
}

}  // namespace

QByteArray fileArchive(const FileFacts& facts)
{
    Tree archive { plist_new_dict() };
    // UIDs in the archive are indexes into this array: 0 is "$null", 1 the file, 2 its path. With
    // an encryption key, 3 is the key and 4 its class.
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t file = plist_new_dict();
    // The array now owns the node, but `file` still points to it, so the fields set below end up
    // in the archive.
    plist_array_append_item(objects, file);
    plist_array_append_item(objects, text(facts.relativePath));
    set(file, "RelativePath", plist_new_uid(2));
    // Moves the date from the 2001 epoch to the Unix one, so 0 becomes 978'307'200. The date must
    // not be negative, as it is cast to an unsigned type first.
    const auto when = static_cast<uint64_t>(facts.date) + 978'307'200;
    set(file, "LastModified", plist_new_uint(when));
    set(file, "LastStatusChange", plist_new_uint(when));
    set(file, "Birth", plist_new_uint(when - 86'400));
    set(file, "InodeNumber", plist_new_uint(facts.inode));
    set(file, "Mode", plist_new_uint(facts.directory ? 040755 : 0100644));
    set(file, "UserID", plist_new_uint(501));
    set(file, "GroupID", plist_new_uint(501));
    set(file, "Flags", plist_new_uint(0));
    set(file, "Size", plist_new_uint(static_cast<uint64_t>(facts.size)));
    set(file, "ProtectionClass", plist_new_uint(facts.protectionClass));
    if (facts.encryptionKey) {
        plist_t key = plist_new_dict();
        set(key, "NS.data", data(*facts.encryptionKey));
        set(key, "$class", plist_new_uid(4));
        // Must be the fourth object and its class the fifth, since UIDs 3 and 4 are written as
        // constants.
        plist_array_append_item(objects, key);
        plist_array_append_item(objects, classOf("NSMutableData", { "NSMutableData", "NSData", "NSObject" }));
        set(file, "EncryptionKey", plist_new_uid(3));
    }
    set(file, "$class", plist_new_uid(plist_array_get_size(objects)));
    // The size taken just before this append is the index the class gets: 3 without an encryption
    // key, 5 with one.
    plist_array_append_item(objects, classOf("MBFile", { "MBFile", "NSObject" }));
    plist_t top = plist_new_dict();
    set(top, "root", plist_new_uid(1));
    set(archive.node, "$version", plist_new_uint(100000));
    set(archive.node, "$archiver", plist_new_string("NSKeyedArchiver"));
    set(archive.node, "$top", top);
    set(archive.node, "$objects", objects);
    return serialised(archive.node, false);
}

// Needs a password in the options, which it dereferences unchecked; writePlists calls it only for
// an encrypted backup.
QByteArray BackupWriter::keyBag() const
{
    // A generator of its own, so a fault that changes the draws here leaves the identifiers in the
    // other plists as they were.
    Random random(hashOf(m_options.seed, 0x626167, 0));
    const bool twoRounds = m_options.doubleIterations > 0;
    QByteArray secret = *m_options.password;
    // The SHA-256 round comes first and its 32-byte result replaces the password as the secret of
    // the SHA-1 round. A reader has to repeat both in this order; a count of 0 skips the first.
    if (twoRounds) {
        secret = pbkdf2(true, secret, m_doubleSalt, m_options.doubleIterations);
    }
    const QByteArray passcodeKey = pbkdf2(false, secret, m_salt, m_options.iterations);
    QByteArray bag;
    appendRecord(bag, "VERS", integer(4));
    appendRecord(bag, "TYPE", integer(1));
    appendRecord(bag, "UUID", randomBytes(random, 16));
    // Random bytes, not computed from the rest of the bag.
    appendRecord(bag, "HMCK", randomBytes(random, 40));
    appendRecord(bag, "WRAP", integer(0));
    appendRecord(bag, "SALT", m_salt);
    appendRecord(bag, "ITER", integer(m_options.iterations));
    // Written only if the extra round ran, as its count and salt are what a reader needs to repeat
    // it.
    if (twoRounds) {
        appendRecord(bag, "DPWT", integer(1));
        appendRecord(bag, "DPIC", integer(m_options.doubleIterations));
        appendRecord(bag, "DPSL", m_doubleSalt);
    }
    for (const auto& [protectionClass, key] : m_classKeys) {
        // Class 7's key is wrapped under a random key. The result has the right 40 bytes, but
        // unwrapping it with the password's key fails RFC 3394's integrity check.
        const bool foreign = m_bagDamage == BagDamage::classUnderAnotherKey && protectionClass == 7;
        appendClass(
            bag, random, protectionClass, wrapKey(foreign ? randomBytes(random, 32) : passcodeKey, key), m_bagDamage);
    }
    // A class only the device itself could open, which a reader holding the password skips.
    appendRecord(bag, "UUID", randomBytes(random, 16));
    appendRecord(bag, "CLAS", integer(lastClass + 1));
    appendRecord(bag, "WRAP", integer(deviceOnlyWrap));
    appendRecord(bag, "KTYP", integer(0));
    appendRecord(bag, "WPKY", randomBytes(random, 40));
    // The last record announces 32 bytes, and after the chop only 24 follow.
    if (m_bagDamage == BagDamage::valuePastEnd) {
        appendRecord(bag, "PBKY", randomBytes(random, 32));
        bag.chop(8);
    }
    return bag;
}

// Expects the outcome of the manifest's encryption, so finish calls it last.
void BackupWriter::writePlists(const QByteArray& manifestKey) const
{
    Random random(hashOf(m_options.seed, 0x706c73, 0));
    // 20 random bytes give 40 hex digits, which Info.plist and the Lockdown dictionary share.
    const QString udid = QString::fromLatin1(randomBytes(random, 20).toHex());
    writeFile(m_folder + QStringLiteral("/Info.plist"), infoPlist(m_options, udid, random));
    Tree manifest { plist_new_dict() };
    if (encrypted()) {
        set(manifest.node, "BackupKeyBag", data(keyBag()));
    }
    // An empty key means that Manifest.db was left readable, and the entry is then missing
    // altogether.
    if (!manifestKey.isEmpty()) {
        set(manifest.node, "ManifestKey", data(manifestKey));
    }
    set(manifest.node, "Version", plist_new_string("10.0"));
    set(manifest.node, "Date", date(m_options.date));
    set(manifest.node, "SystemDomainsVersion", plist_new_string("24.0"));
    set(manifest.node, "WasPasscodeSet", plist_new_bool(1));
    set(manifest.node, "IsEncrypted", plist_new_bool(encrypted() ? 1 : 0));
    plist_t lockdown = plist_new_dict();
    set(lockdown, "DeviceName", text(m_options.deviceName));
    set(lockdown, "ProductVersion", text(m_options.productVersion));
    set(lockdown, "UniqueDeviceID", text(udid));
    set(manifest.node, "Lockdown", lockdown);
    set(manifest.node, "Applications", plist_new_dict());
    writeFile(m_folder + QStringLiteral("/Manifest.plist"), serialised(manifest.node, false));
    writeFile(m_folder + QStringLiteral("/Status.plist"), statusPlist(m_options, random));
}

}  // namespace quillo::tools
